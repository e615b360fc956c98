/*
 * Turns raw voice data into header, block and field values, and converts between rates and the
 * time constants that stand for them. A walk over the blocks starts with frame_block() or
 * frame_block_head() and feeds each block's next_offset into the next call until nullopt comes
 * back. The block's body then goes to the field function that fits its type. Nothing is kept
 * between calls, and bodies, samples and texts are views into the caller's bytes, so those must
 * outlive them.
 */
#include "voice/voc_blocks.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace voice {

// Low byte first: 0x0A, 0x01 gives 0x010A. None of the three readers checks bounds, so callers
// test the size beforehand.
std::uint16_t read_u16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                      std::to_integer<unsigned>(bytes[at + 1]) << 8);
}

std::uint32_t read_u24(std::span<const std::byte> bytes, std::size_t at) {
    return std::to_integer<std::uint32_t>(bytes[at]) |
           std::to_integer<std::uint32_t>(bytes[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(bytes[at + 2]) << 16;
}

std::uint32_t read_u32(std::span<const std::byte> bytes, std::size_t at) {
    return read_u24(bytes, at) | std::to_integer<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string_view codec_name(VocCodec codec) {
    switch (codec) {
    case VocCodec::Unsigned8:
        return "8-bit unsigned PCM";
    case VocCodec::Signed16:
        return "16-bit signed PCM";
    case VocCodec::Adpcm4:
        return "Creative 4-bit ADPCM";
    case VocCodec::Adpcm3:
        return "Creative 2.6-bit ADPCM";
    case VocCodec::Adpcm2:
        return "Creative 2-bit ADPCM";
    case VocCodec::AdpcmCt4:
        return "Creative 16-bit to 4-bit ADPCM";
    case VocCodec::ALaw:
        return "A-law";
    case VocCodec::MuLaw:
        return "mu-law";
    }
    // Reached only by a value outside the enum.
    return "?";
}

namespace {

// Each codec's numbers in a file: its PACK byte (types 1 and 8; only the 8-bit codecs have
// one) and its type 9 format word.
struct CodecNumbers {
    VocCodec codec;
    std::optional<std::uint8_t> pack;
    std::uint16_t format;
};

// Searched in both directions, so each codec, PACK byte and format word may stand here only once.
constexpr CodecNumbers Codecs[] = {
    {VocCodec::Unsigned8, 0,            0x0000},
    {VocCodec::Adpcm4,    1,            0x0001},
    {VocCodec::Adpcm3,    2,            0x0002},
    {VocCodec::Adpcm2,    3,            0x0003},
    {VocCodec::Signed16,  std::nullopt, 0x0004},
    {VocCodec::ALaw,      std::nullopt, 0x0006},
    {VocCodec::MuLaw,     std::nullopt, 0x0007},
    {VocCodec::AdpcmCt4,  std::nullopt, 0x0200},
};

const CodecNumbers *numbers_of(VocCodec codec) {
    for (const CodecNumbers &numbers : Codecs)
        if (numbers.codec == codec)
            return &numbers;
    return nullptr;
}

} // namespace

std::optional<VocCodec> codec_from_pack(std::uint8_t pack) {
    // An empty pack compares unequal to every byte, so codecs without one are never found here.
    for (const CodecNumbers &numbers : Codecs)
        if (numbers.pack == pack)
            return numbers.codec;
    return std::nullopt;
}

std::optional<VocCodec> codec_from_format(std::uint16_t format) {
    for (const CodecNumbers &numbers : Codecs)
        if (numbers.format == format)
            return numbers.codec;
    return std::nullopt;
}

// 0 is also the PACK byte of Unsigned8, so the result does not tell whether the codec has one.
std::uint8_t pack_of(VocCodec codec) {
    const CodecNumbers *numbers = numbers_of(codec);
    return numbers != nullptr ? numbers->pack.value_or(0) : 0;
}

std::uint16_t format_of(VocCodec codec) {
    const CodecNumbers *numbers = numbers_of(codec);
    return numbers != nullptr ? numbers->format : 0;
}

bool is_creative_adpcm8(VocCodec codec) {
    return codec == VocCodec::Adpcm4 || codec == VocCodec::Adpcm3 || codec == VocCodec::Adpcm2;
}

// The complement is taken as an int, and the cast keeps its low 16 bits: 0x010A gives 0x1129.
// VocHeader::check_ok() repeats the formula, so the two must change together.
std::uint16_t check_value_for(std::uint16_t version) {
    return static_cast<std::uint16_t>(~version + 0x1234);
}

// Only a short file fails. A wrong signature, end byte or check value is left to the caller to
// judge from the fields, and data_offset is not compared with the file size.
std::optional<VocHeader> parse_header(std::span<const std::byte> file) {
    if (file.size() < VocFileHeaderBytes)
        return std::nullopt;
    VocHeader header;
    header.signature_ok = std::equal(VocSignature.begin(), VocSignature.end(), file.begin(),
                                     [](char c, std::byte b) { return std::byte(c) == b; });
    header.eof_byte_ok = file[19] == std::byte{0x1A};
    header.data_offset = read_u16(file, 20);
    header.version = read_u16(file, 22);
    header.check = read_u16(file, 24);
    return header;
}

std::optional<VocBlock> frame_block(std::span<const std::byte> data, std::size_t offset) {
    if (offset >= data.size())
        return std::nullopt;
    return frame_block_head(data.subspan(offset), offset, data.size());
}

std::optional<VocBlock> frame_block_head(std::span<const std::byte> head, std::size_t offset,
                                         std::size_t data_size) {
    // A terminator is a lone type byte with no length, so it has to be recognised before the
    // header size is tested.
    if (offset >= data_size || head.empty() || head[0] == std::byte{0})
        return std::nullopt;
    VocBlock block;
    block.type = std::to_integer<std::uint8_t>(head[0]);
    block.offset = offset;
    // Measured against all the data, not head. Placing next_offset at the end makes the following
    // call return nullopt.
    if (data_size - offset < VocBlockHeaderBytes) {
        block.truncated = true;
        block.body_offset = data_size;
        block.next_offset = data_size;
        return block;
    }
    block.declared_length = read_u24(head, 1);
    block.body_offset = offset + VocBlockHeaderBytes;
    block.body_bytes = std::min(block.declared_length, data_size - block.body_offset);
    // head may stop before the body does, so this view can be shorter than body_bytes. The
    // subtraction needs head to hold the whole block header, or it would wrap.
    block.body = head.subspan(VocBlockHeaderBytes,
                              std::min(block.body_bytes, head.size() - VocBlockHeaderBytes));
    // With 100 bytes of data, a block at 10 declaring 200 has its body at 14, keeps 86 bytes, is
    // truncated and gives 100 as next_offset.
    block.truncated = block.body_bytes < block.declared_length;
    block.next_offset = block.body_offset + block.body_bytes;
    return block;
}

std::optional<SoundDataFields> sound_data_fields(std::span<const std::byte> body) {
    if (body.size() < SoundDataFieldBytes)
        return std::nullopt;
    // The PACK byte is passed on unchecked, and a body of just the two fields gives empty samples.
    return SoundDataFields{std::to_integer<std::uint8_t>(body[0]),
                           std::to_integer<std::uint8_t>(body[1]),
                           body.subspan(SoundDataFieldBytes)};
}

std::optional<SilenceFields> silence_fields(std::span<const std::byte> body) {
    if (body.size() < 3)
        return std::nullopt;
    return SilenceFields{read_u16(body, 0), std::to_integer<std::uint8_t>(body[2])};
}

std::optional<std::uint16_t> u16_field(std::span<const std::byte> body) {
    if (body.size() < 2)
        return std::nullopt;
    return read_u16(body, 0);
}

std::optional<ExtendedFields> extended_fields(std::span<const std::byte> body) {
    if (body.size() < 4)
        return std::nullopt;
    return ExtendedFields{read_u16(body, 0), std::to_integer<std::uint8_t>(body[2]),
                          std::to_integer<std::uint8_t>(body[3])};
}

std::optional<SoundDataNewFields> sound_data_new_fields(std::span<const std::byte> body) {
    if (body.size() < SoundDataNewFieldBytes)
        return std::nullopt;
    // Bytes 8 to 11 belong to the fixed fields but are skipped unread.
    return SoundDataNewFields{read_u32(body, 0), std::to_integer<std::uint8_t>(body[4]),
                              std::to_integer<std::uint8_t>(body[5]), read_u16(body, 6),
                              body.subspan(SoundDataNewFieldBytes)};
}

std::string_view text_field(std::span<const std::byte> body) {
    const auto *chars = reinterpret_cast<const char *>(body.data());
    // Without a NUL the search stops at the end, and the whole body is the text.
    const auto nul = std::find(body.begin(), body.end(), std::byte{0});
    return {chars, static_cast<std::size_t>(nul - body.begin())};
}

// The divisor runs from 256 down to 1, so it is never zero: 0 gives 3906.25 Hz and 165 about 10989
// Hz.
double rate_from_time_constant(std::uint8_t time_constant) {
    return 1e6 / (256.0 - time_constant);
}

// The constant covers the samples of all channels, so dividing by channels gives frames per
// second: 59731 in stereo is about 22050 Hz.
double rate_from_extended(std::uint16_t time_constant, std::uint8_t channels) {
    return 256e6 / (static_cast<double>(channels) * (65536.0 - time_constant));
}

std::uint8_t time_constant_for_rate(double rate_hz) {
    // 11025 Hz gives 165.3, stored as 165, which reads back as about 10989 Hz.
    const double value = std::round(256.0 - 1e6 / rate_hz);
    // Clamped before the cast, as converting a double that the integer type cannot hold is
    // undefined.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

std::uint16_t extended_time_constant_for_rate(double rate_hz, std::uint8_t channels) {
    // rate_hz counts frames: 22050 Hz in stereo gives 59731, the inverse of rate_from_extended().
    const double value = std::round(65536.0 - 256e6 / (channels * rate_hz));
    return static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
}

} // namespace voice
