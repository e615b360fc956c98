// Reading and writing RIFF WAVE files from and to bytes, for the file tools: integer PCM of
// 8 to 32 bits and float PCM are read, 16-bit PCM is written.
#pragma once

#include "audio_files/pcm_audio.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace voice {

enum class WavError : std::uint8_t {
    None,
    NotWave,  // no RIFF/WAVE header
    NoFormat, // no complete "fmt " chunk before the data
    NoData,   // no "data" chunk
    Encoding, // an encoding other than integer or float PCM
    Channels, // not mono or stereo
    Rate,     // sample rate 0
};
std::string_view wav_error_text(WavError error);

struct WavReadResult {
    WavError error = WavError::None;
    PcmAudio audio;
};

// A data chunk longer than the file (as written by programs that stream) is read to the end.
WavReadResult parse_wav(std::span<const std::byte> file);
std::vector<std::byte> wav_bytes(const PcmAudio &audio);

// For writing a WAV file piece by piece: the 44-byte header of 16-bit PCM, then the samples.
constexpr std::size_t WavHeaderBytes = 44;
// The RIFF size field counts the 36 header bytes after it as well as the data.
constexpr std::uint64_t WavMaxDataBytes = 0xFFFFFFFFu - 36;
std::vector<std::byte> wav_header_bytes(std::uint32_t sample_rate_hz, std::uint8_t channels,
                                        std::uint32_t data_bytes);
void append_s16_samples(std::span<const std::int16_t> samples, std::vector<std::byte> &out);

} // namespace voice
