/*
 * Turns 16-bit PCM samples into the bytes of a Creative Voice File. The public calls append
 * finished blocks to out_ through block(), so the order of calls is the order of blocks in the
 * file. sound() picks block type, header and encoding from the codec and leaves it to
 * sound_blocks() to spill long data into continuation blocks. finish() comes last, because the
 * version in the file header depends on which blocks were written before it. encode_voc() runs the
 * whole sequence for a single sound.
 */
#include "audio_files/voc_writer.h"

#include "voice/little_endian.h"
#include "voice/voc_codecs.h"

#include <algorithm>

namespace voice {

namespace {

// Averages the channels of each frame; mono passes through with its values unaveraged. The sum is
// an int because two samples can exceed 16 bits: 30000 and 10000 add up to 40000, and the average
// of 20000 fits again. The channel count must not be 0, which sound() checks first.
std::vector<std::uint8_t> mono_unsigned8(const PcmAudio &audio) {
    std::vector<std::uint8_t> out;
    out.reserve(audio.frames());
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        int sum = 0;
        for (std::size_t c = 0; c < audio.channels; ++c)
            sum += audio.samples[i * audio.channels + c];
        out.push_back(s16_to_unsigned8(static_cast<std::int16_t>(sum / audio.channels)));
    }
    return out;
}

// Type 1 and type 3 rates: what a time constant byte can express.
bool fits_time_constant(double rate_hz) {
    // The slowest rate is 1000000 / 256 = 3906.25 Hz; the half hertz of slack lets the whole
    // number 3906 through.
    return rate_hz >= 3906.25 - 0.5 && rate_hz <= 1e6;
}

} // namespace

std::string_view voc_write_error_text(VocWriteError error) {
    switch (error) {
    case VocWriteError::None:
        return "no error";
    case VocWriteError::Codec:
        return "that codec cannot be written";
    case VocWriteError::Channels:
        return "only mono and stereo can be written";
    case VocWriteError::Rate:
        return "the sample rate cannot be expressed in this block type";
    }
    return "?";
}

VocWriter::VocWriter() = default;

// The length is three bytes, low byte first, and leaves out the four bytes of type and length: a
// body of 300 bytes gives 2C 01 00. Bits above the 24th are dropped, so a body has to stay below
// 16 MiB.
void VocWriter::block(VocBlockType type, std::span<const std::byte> body) {
    out_.push_back(std::byte(static_cast<std::uint8_t>(type)));
    const std::size_t length = body.size();
    out_.push_back(std::byte(length & 0xFF));
    out_.push_back(std::byte(length >> 8 & 0xFF));
    out_.push_back(std::byte(length >> 16 & 0xFF));
    out_.insert(out_.end(), body.begin(), body.end());
}

// Only the first block carries head, so it has less room for data than the later ones. With a
// limit of 11 bytes, a 2-byte head and 2-byte frames, first would be 8 and later 10, and 20 bytes
// of data would go out as 8, 10 and 2. Empty data still gives one block holding just the head.
void VocWriter::sound_blocks(VocBlockType type, std::span<const std::byte> head,
                             std::span<const std::byte> data, std::size_t frame_bytes) {
    // Whole frames in every block, so that no reader has to join a frame across blocks.
    const std::size_t first = (VocMaxBodyBytes - head.size()) / frame_bytes * frame_bytes;
    const std::size_t later = VocMaxBodyBytes / frame_bytes * frame_bytes;
    const std::size_t take = std::min(first, data.size());
    std::vector<std::byte> body(head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    block(type, body);
    for (std::size_t at = take; at < data.size(); at += later)
        block(VocBlockType::SoundContinue, data.subspan(at, std::min(later, data.size() - at)));
}

// Each check comes before the first call of block(), so a refused sound leaves out_ and
// needs_version_120_ as they were.
VocSoundWritten VocWriter::sound(const PcmAudio &audio, VocCodec codec) {
    VocSoundWritten written;
    const double rate = audio.sample_rate_hz;
    if (audio.channels < 1 || audio.channels > 2) {
        written.error = VocWriteError::Channels;
        return written;
    }
    std::vector<std::byte> head;
    std::vector<std::byte> data;
    switch (codec) {
    case VocCodec::Signed16: {
        if (rate < VocMinRateHz || rate > VocMaxRateHz) {
            written.error = VocWriteError::Rate;
            return written;
        }
        // The type 9 head is 12 bytes: rate, bits per sample, channels, format and four reserved
        // bytes. The rate is stored as it is, with no time constant to round it.
        put_u32(head, audio.sample_rate_hz);
        head.push_back(std::byte{16});
        head.push_back(std::byte{audio.channels});
        put_u16(head, format_of(codec));
        put_u32(head, 0);
        for (std::int16_t sample : audio.samples)
            put_u16(data, static_cast<std::uint16_t>(sample));
        written.rate_hz = rate;
        needs_version_120_ = true;
        sound_blocks(VocBlockType::SoundDataNew, head, data, 2u * audio.channels);
        return written;
    }
    case VocCodec::Unsigned8:
        if (audio.channels == 2) {
            const std::uint16_t time_constant = extended_time_constant_for_rate(rate, 2);
            // The type 8 time constant has 16 bits and counts the samples of both channels, so the
            // floor is 256000000 / (65536 * 2) = 1953.125 Hz, half that of a type 1 block.
            if (rate < 1953.125 - 0.5 || rate > VocMaxRateHz) {
                written.error = VocWriteError::Rate;
                return written;
            }
            // Type 8 holds the time constant, the packing (0 for plain 8-bit) and the mode (1 for
            // stereo). It overrides the rate and packing of the type 1 block that follows, so
            // nothing may come between them.
            std::vector<std::byte> extended;
            put_u16(extended, time_constant);
            extended.push_back(std::byte{0});
            extended.push_back(std::byte{1});
            block(VocBlockType::Extended, extended);
            needs_version_120_ = true;
            // Players that know no type 8 still find a plausible rate in the type 1.
            head = {std::byte{time_constant_for_rate(rate)}, std::byte{0}};
            for (std::int16_t sample : audio.samples)
                data.push_back(std::byte{s16_to_unsigned8(sample)});
            written.rate_hz = rate_from_extended(time_constant, 2);
            sound_blocks(VocBlockType::SoundData, head, data, 2);
            return written;
        }
        [[fallthrough]];
    case VocCodec::Adpcm4:
    case VocCodec::Adpcm3:
    case VocCodec::Adpcm2: {
        if (!fits_time_constant(rate)) {
            written.error = VocWriteError::Rate;
            return written;
        }
        const std::uint8_t time_constant = time_constant_for_rate(rate);
        const std::vector<std::uint8_t> mono = mono_unsigned8(audio);
        // Stereo Unsigned8 has returned above, so two channels here mean ADPCM.
        written.downmixed = audio.channels == 2;
        if (codec == VocCodec::Unsigned8) {
            for (std::uint8_t sample : mono)
                data.push_back(std::byte{sample});
        } else {
            data = encode_creative_adpcm(codec, mono);
        }
        head = {std::byte{time_constant}, std::byte{pack_of(codec)}};
        written.rate_hz = rate_from_time_constant(time_constant);
        sound_blocks(VocBlockType::SoundData, head, data, 1);
        return written;
    }
    default:
        written.error = VocWriteError::Codec;
        return written;
    }
}

void VocWriter::silence(std::uint32_t frames, std::uint8_t time_constant) {
    // The field holds the length minus one in 16 bits, so one block covers 1 to 65536 periods:
    // 100000 frames become blocks of 65536 and 34464. Zero frames write nothing.
    while (frames > 0) {
        const std::uint32_t periods = std::min<std::uint32_t>(frames, 0x10000);
        std::vector<std::byte> body;
        put_u16(body, periods - 1);
        body.push_back(std::byte{time_constant});
        block(VocBlockType::Silence, body);
        frames -= periods;
    }
}

void VocWriter::marker(std::uint16_t value) {
    std::vector<std::byte> body;
    put_u16(body, value);
    block(VocBlockType::Marker, body);
}

void VocWriter::text(std::string_view text) {
    std::vector<std::byte> body;
    for (char c : text)
        body.push_back(std::byte(static_cast<unsigned char>(c)));
    body.push_back(std::byte{0});
    block(VocBlockType::Text, body);
}

// The count is of passes after the first: 2 plays the section three times.
void VocWriter::repeat(std::uint16_t count) {
    std::vector<std::byte> body;
    put_u16(body, count);
    block(VocBlockType::RepeatStart, body);
}

void VocWriter::repeat_end() {
    block(VocBlockType::RepeatEnd, {});
}

std::vector<std::byte> VocWriter::finish() {
    const std::uint16_t version = needs_version_120_ ? VocVersion120 : VocVersion110;
    std::vector<std::byte> file;
    file.reserve(VocFileHeaderBytes + out_.size() + 1);
    for (char c : VocSignature)
        file.push_back(std::byte(c));
    // The byte 0x1A is the DOS end-of-file mark, which ends the readable part when the file is
    // typed to the screen. The header size after it tells a reader where the first block starts.
    file.push_back(std::byte{0x1A});
    put_u16(file, VocFileHeaderBytes);
    put_u16(file, version);
    put_u16(file, check_value_for(version));
    file.insert(file.end(), out_.begin(), out_.end());
    file.push_back(std::byte{0});
    return file;
}

VocWriteResult encode_voc(const PcmAudio &audio, VocCodec codec) {
    VocWriter writer;
    VocWriteResult result;
    // Assigns only the base part of the result; on an error file stays empty.
    static_cast<VocSoundWritten &>(result) = writer.sound(audio, codec);
    if (result.error == VocWriteError::None)
        result.file = writer.finish();
    return result;
}

} // namespace voice
