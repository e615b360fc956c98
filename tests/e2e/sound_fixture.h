// Sounds made in the tests, and the test capture device that records what the real program
// played, so that a scenario can tell a sound that was heard from one that was only announced.
#pragma once

#include "sonikeys_fixture.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// A full-scale square wave of 8-bit samples at about 22050 Hz, loud enough to tell from silence
// after any resampling.
std::string square_wave_voc(double seconds);
// The same wave in a repeat without end: it plays round after round until Enter ends the loop.
std::string endless_square_wave_voc(double round_seconds);

// As sonikeys(), playing on the test capture device instead of the null device: everything
// played is appended to `capture` as S16LE frames at CaptureRateHz, two channels.
Launch sonikeys_heard(const ScratchDir &dir, const std::filesystem::path &capture,
                      std::vector<std::string> args = {},
                      std::map<std::string, std::string> env = {});
inline constexpr int CaptureRateHz = 48000;
// Frames of the capture file that are clearly not silence; 0 while there is no file.
std::size_t loud_frames(const std::filesystem::path &capture);

} // namespace e2e
