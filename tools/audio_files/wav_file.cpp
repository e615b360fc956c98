/*
 * Reads WAV data from memory into 16-bit samples and writes 16-bit PCM WAV data. parse_wav walks
 * the chunks, keeps the last format chunk it meets and converts the first data chunk by it, one
 * sample_to_s16 call for each sample. For output, wav_bytes joins a header from wav_header_bytes
 * to the samples from append_s16_samples; a caller that knows the data size beforehand can use
 * those two by themselves.
 */
#include "audio_files/wav_file.h"

#include "audio_files/little_endian.h"
#include "voice/voc_blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace voice {

namespace {

constexpr std::uint16_t WaveFormatPcm = 0x0001;
constexpr std::uint16_t WaveFormatFloat = 0x0003;
constexpr std::uint16_t WaveFormatExtensible = 0xFFFE;

// The caller makes sure that four bytes exist at that offset. The tag array has five elements for
// the literal's closing zero, which is not compared.
bool tag_is(std::span<const std::byte> bytes, std::size_t at, const char (&tag)[5]) {
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

struct WavFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate_hz = 0;
    std::uint16_t bits = 0;
};

std::int16_t clamp_to_s16(double value) {
    // Full scale is lopsided: a float sample of 1.0 scales to 32768, one more than 16 bits hold,
    // and is cut to 32767, while -1.0 gives exactly -32768.
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

// One sample of bytes_per_sample bytes, little-endian, as 16-bit.
std::int16_t sample_to_s16(const std::byte *at, const WavFormat &format) {
    // Relies on the checks in parse_wav: size is 4 or 8 for float and 1 to 4 for integer samples.
    const std::size_t size = format.bits / 8u;
    if (format.tag == WaveFormatFloat) {
        if (size == 4) {
            float value = 0;
            // Copied because a sample in the file's bytes need not be aligned for a float.
            std::memcpy(&value, at, 4);
            return clamp_to_s16(static_cast<double>(value) * 32768.0);
        }
        double value = 0;
        std::memcpy(&value, at, 8);
        return clamp_to_s16(value * 32768.0);
    }
    // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768 and 255 becomes
    // 32512.
    if (size == 1)
        return static_cast<std::int16_t>((std::to_integer<int>(*at) - 128) * 256);
    // Keep the top 16 bits of wider samples, as most converters do without dither.
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < size; ++i)
        raw |= std::to_integer<std::uint32_t>(at[i]) << (8 * i);
    // Moves the sample's sign bit to bit 31, so that the signed shift below extends it for every
    // width. The 24-bit value 0x123456 becomes 0x12345600 and then 0x1234; 0xFFFFFF, which is -1,
    // stays -1.
    raw <<= 8 * (4 - size);
    return static_cast<std::int16_t>(static_cast<std::int32_t>(raw) >> 16);
}

void put_tag(std::vector<std::byte> &out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::byte(tag[i]));
}

} // namespace

std::string_view wav_error_text(WavError error) {
    switch (error) {
    case WavError::None:
        return "no error";
    case WavError::NotWave:
        return "not a RIFF WAVE file";
    case WavError::NoFormat:
        return "no format chunk before the data";
    case WavError::NoData:
        return "no data chunk";
    case WavError::Encoding:
        return "only integer PCM (8, 16, 24, 32 bits) and float PCM can be read";
    case WavError::Channels:
        return "only mono and stereo can be read";
    case WavError::Rate:
        return "sample rate is 0";
    }
    return "?";
}

WavReadResult parse_wav(std::span<const std::byte> file) {
    WavReadResult result;
    // The size is tested first, so the tags are compared only when their bytes exist. The RIFF
    // size field at offset 4 is not used.
    if (file.size() < 12 || !tag_is(file, 0, "RIFF") || !tag_is(file, 8, "WAVE")) {
        result.error = WavError::NotWave;
        return result;
    }
    std::optional<WavFormat> format;
    std::size_t at = 12;
    // The subtraction is unsigned and relies on at not passing the end, which the check at the
    // foot of the loop ensures.
    while (file.size() - at >= 8) {
        const std::size_t size = read_u32(file, at + 4);
        const std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // recording still gives its samples.
        const std::size_t available = std::min(size, file.size() - body);
        if (tag_is(file, at, "fmt ")) {
            if (available < 16) {
                result.error = WavError::NoFormat;
                return result;
            }
            // Bytes 8 to 13 of the chunk, the byte rate and frame size, are skipped; the frame
            // size is worked out again from bits and channels.
            WavFormat f{read_u16(file, body), read_u16(file, body + 2), read_u32(file, body + 4),
                        read_u16(file, body + 14)};
            // In an extensible format chunk too short to hold the sub-format, the tag stays 0xFFFE
            // and the data chunk ends in an Encoding error.
            if (f.tag == WaveFormatExtensible && available >= 26)
                f.tag = read_u16(file, body + 24); // the sub-format GUID starts with the tag
            format = f;
        } else if (tag_is(file, at, "data")) {
            if (!format) {
                result.error = WavError::NoFormat;
                return result;
            }
            const bool integer =
                format->tag == WaveFormatPcm && (format->bits == 8 || format->bits == 16 ||
                                                 format->bits == 24 || format->bits == 32);
            const bool floating =
                format->tag == WaveFormatFloat && (format->bits == 32 || format->bits == 64);
            if (!integer && !floating) {
                result.error = WavError::Encoding;
                return result;
            }
            if (format->channels < 1 || format->channels > 2) {
                result.error = WavError::Channels;
                return result;
            }
            if (format->rate_hz == 0) {
                result.error = WavError::Rate;
                return result;
            }
            const std::size_t sample_bytes = format->bits / 8u;
            const std::size_t frame_bytes = sample_bytes * format->channels;
            // The checks above keep frame_bytes from being 0. Bytes after the last whole frame are
            // dropped: 10 bytes of 16-bit stereo give 2 frames.
            const std::size_t frames = available / frame_bytes;
            result.audio.sample_rate_hz = format->rate_hz;
            result.audio.channels = static_cast<std::uint8_t>(format->channels);
            result.audio.samples.reserve(frames * format->channels);
            for (std::size_t i = 0; i < frames * format->channels; ++i)
                result.audio.samples.push_back(
                    sample_to_s16(file.data() + body + i * sample_bytes, *format));
            return result;
        }
        // Chunks are padded to an even size.
        at = body + available + (available % 2);
        // An odd last chunk may lack its padding byte, which puts at one past the end. Without
        // this check the unsigned subtraction in the loop condition would wrap to a huge number
        // and the loop would read outside the file.
        if (at > file.size())
            break;
    }
    result.error = format ? WavError::NoData : WavError::NoFormat;
    return result;
}

std::vector<std::byte> wav_header_bytes(std::uint32_t sample_rate_hz, std::uint8_t channels,
                                        std::uint32_t data_bytes) {
    std::vector<std::byte> out;
    out.reserve(WavHeaderBytes);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8, plus the data.
    // No padding is counted, as 16-bit samples always fill an even number of bytes.
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, WaveFormatPcm);
    put_u16(out, channels);
    put_u32(out, sample_rate_hz);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put_u32(out, sample_rate_hz * channels * 2u);
    put_u16(out, channels * 2u);
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    return out;
}

void append_s16_samples(std::span<const std::int16_t> samples, std::vector<std::byte> &out) {
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (samples.empty())
        return;
    const std::size_t at = out.size();
    out.resize(at + samples.size() * 2);
    std::byte *to = out.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, samples.data(), samples.size() * 2);
        return;
    }
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        *to++ = std::byte(value & 0xFF);
        *to++ = std::byte(value >> 8);
    }
}

std::vector<std::byte> wav_bytes(const PcmAudio &audio) {
    const auto data_bytes = static_cast<std::uint32_t>(audio.samples.size() * 2);
    std::vector<std::byte> out = wav_header_bytes(audio.sample_rate_hz, audio.channels, data_bytes);
    // The header came with room for itself only; reserving here lets the samples be added without
    // a second reallocation.
    out.reserve(WavHeaderBytes + data_bytes);
    append_s16_samples(audio.samples, out);
    return out;
}

} // namespace voice
