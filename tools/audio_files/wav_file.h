// Reading and writing RIFF WAVE files from and to bytes, for the file tools: integer PCM of
// 8 to 32 bits and float PCM are read, 16-bit PCM is written.
#pragma once

#include "audio_files/pcm_audio.h"

#include <cstddef>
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

} // namespace voice
