// Sounds made in code for the benches and the soak, and the files that carry them.
#pragma once

#include "audio_files/pcm_audio.h"
#include "voice/voc_blocks.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testkit {

// A square wave, loud from its first sample, so that the first frame of a sound is audible.
voice::PcmAudio square_wave(std::uint32_t rate_hz, double seconds, double frequency_hz = 441.0);
// A sine wave at three quarters of full scale.
voice::PcmAudio sine_wave(std::uint32_t rate_hz, double seconds, double frequency_hz = 440.0);

void write_file(const std::filesystem::path &path, const std::vector<std::byte> &bytes);
void write_voc(const std::filesystem::path &path, const voice::PcmAudio &audio,
               voice::VocCodec codec);
void write_wav(const std::filesystem::path &path, const voice::PcmAudio &audio);

} // namespace testkit
