// The framing of Creative Voice File data: the 26-byte file header, the block sequence after it
// and the fixed fields of each block type. Reads bytes only; playing them is VocPlayer's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace voice {

constexpr std::string_view VocSignature = "Creative Voice File";
constexpr std::size_t VocSignatureBytes = 19;
constexpr std::size_t VocFileHeaderBytes = 26;
constexpr std::uint16_t VocVersion110 = 0x010A;
constexpr std::uint16_t VocVersion120 = 0x0114;
constexpr std::size_t VocBlockHeaderBytes = 4;
constexpr std::size_t VocMaxBodyBytes = 0xFFFFFF;
// Rates outside this window are taken as garbage; 1 MHz is what a rate byte of 255 gives.
constexpr double VocMinRateHz = 1000.0;
constexpr double VocMaxRateHz = 1000000.0;

enum class VocBlockType : std::uint8_t {
    Terminator = 0,
    SoundData = 1,
    SoundContinue = 2,
    Silence = 3,
    Marker = 4,
    Text = 5,
    RepeatStart = 6,
    RepeatEnd = 7,
    Extended = 8,
    SoundDataNew = 9,
};

// The sample encodings a block can carry, named after what the data is.
enum class VocCodec : std::uint8_t {
    Unsigned8,
    Signed16,
    Adpcm4,   // Creative 8-bit to 4-bit
    Adpcm3,   // Creative 8-bit to 2.6-bit
    Adpcm2,   // Creative 8-bit to 2-bit
    AdpcmCt4, // Creative 16-bit to 4-bit (format 0x0200)
    ALaw,
    MuLaw,
};

std::string_view codec_name(VocCodec codec);
// PACK byte of a type 1 or type 8 block; values 4 and up are not sound Creative defines there.
std::optional<VocCodec> codec_from_pack(std::uint8_t pack);
// Format word of a type 9 block.
std::optional<VocCodec> codec_from_format(std::uint16_t format);
std::uint8_t pack_of(VocCodec codec);    // only for the PACK codecs
std::uint16_t format_of(VocCodec codec); // the type 9 format word
bool is_creative_adpcm8(VocCodec codec); // the three codecs that start with a reference byte

struct VocHeader {
    bool signature_ok = false;
    bool eof_byte_ok = false; // byte 19 is 0x1A
    std::uint16_t data_offset = 0;
    std::uint16_t version = 0;
    std::uint16_t check = 0;
    bool check_ok() const { return static_cast<std::uint16_t>(~version + 0x1234) == check; }
    bool version_known() const { return version == VocVersion110 || version == VocVersion120; }
};

// nullopt when the file is shorter than the header.
std::optional<VocHeader> parse_header(std::span<const std::byte> file);
std::uint16_t check_value_for(std::uint16_t version);

// The fixed fields before the samples of a type 1 and a type 9 block. Type 9's are the longest
// of any block, so a block's first VocBlockHeadBytes hold its header and all its fields.
constexpr std::size_t SoundDataFieldBytes = 2;
constexpr std::size_t SoundDataNewFieldBytes = 12;
constexpr std::size_t VocBlockHeadBytes = VocBlockHeaderBytes + SoundDataNewFieldBytes;

// One block as framed in the data: its body is clamped to the data that is there.
struct VocBlock {
    std::uint8_t type = 0;
    std::size_t offset = 0;          // of the type byte, within the data given
    std::size_t declared_length = 0; // the 24-bit length field
    std::span<const std::byte> body; // at most declared_length bytes, never past the data
    std::size_t body_offset = 0;     // of the body's first byte, within the data
    std::size_t body_bytes = 0;      // of the body that the data holds
    bool truncated = false;          // the declared body runs past the end of the data
    std::size_t next_offset = 0;     // where the block after it starts
};

// The block at offset; nullopt at a terminator or when no byte is left. A block whose 4-byte
// header is cut off comes back truncated with an empty body.
std::optional<VocBlock> frame_block(std::span<const std::byte> data, std::size_t offset);
// The same from the start of the block only, for data read in pieces: head holds the data
// from offset on (at least VocBlockHeadBytes of it, where the data has that many) and
// data_size is the length of all the data. The body then holds only the bytes of it that head
// has; body_bytes still counts all the bytes of it in the data.
std::optional<VocBlock> frame_block_head(std::span<const std::byte> head, std::size_t offset,
                                         std::size_t data_size);

// Fixed fields. Each returns nullopt when the body is too short to hold them.
struct SoundDataFields { // type 1
    std::uint8_t time_constant = 0;
    std::uint8_t pack = 0;
    std::span<const std::byte> samples;
};
struct SilenceFields { // type 3: the pause lasts periods + 1 sample periods
    std::uint16_t periods = 0;
    std::uint8_t time_constant = 0;
};
struct ExtendedFields { // type 8, applies to the next type 1
    std::uint16_t time_constant = 0;
    std::uint8_t pack = 0;
    std::uint8_t mode = 0; // 0 mono, otherwise stereo
    std::uint8_t channels() const { return mode == 0 ? 1 : 2; }
};
struct SoundDataNewFields { // type 9
    std::uint32_t rate_hz = 0;
    std::uint8_t bits = 0;
    std::uint8_t channels = 0;
    std::uint16_t format = 0;
    std::span<const std::byte> samples;
};

std::optional<SoundDataFields> sound_data_fields(std::span<const std::byte> body);
std::optional<SilenceFields> silence_fields(std::span<const std::byte> body);
std::optional<std::uint16_t> u16_field(std::span<const std::byte> body); // types 4 and 6
std::optional<ExtendedFields> extended_fields(std::span<const std::byte> body);
std::optional<SoundDataNewFields> sound_data_new_fields(std::span<const std::byte> body);
// Type 5: the bytes up to the first NUL or the end of the body.
std::string_view text_field(std::span<const std::byte> body);

constexpr std::uint16_t VocEndlessRepeat = 0xFFFF;
// A repeat count of N plays the section N + 1 times: play once, then go back N times.
constexpr std::uint32_t plays_for_repeat_count(std::uint16_t count) {
    return static_cast<std::uint32_t>(count) + 1;
}

// Rates in double precision, as the card ran them.
double rate_from_time_constant(std::uint8_t time_constant);
double rate_from_extended(std::uint16_t time_constant, std::uint8_t channels);
// Rounded the way most writers do it, clamped to what the field can hold.
std::uint8_t time_constant_for_rate(double rate_hz);
std::uint16_t extended_time_constant_for_rate(double rate_hz, std::uint8_t channels);

std::uint16_t read_u16(std::span<const std::byte> bytes, std::size_t at);
std::uint32_t read_u24(std::span<const std::byte> bytes, std::size_t at);
std::uint32_t read_u32(std::span<const std::byte> bytes, std::size_t at);

} // namespace voice
