// Sound files that other programs write and decode, made in a test's own directory: a test
// signal goes to sox, ffmpeg or sndfile-convert, and what they decode comes back as samples.
#pragma once

#include "host/sound_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace peers {

// Two tones a channel, at most three quarters of full scale, so that no encoder clips.
std::vector<double> test_signal(std::size_t frames, unsigned channels, unsigned rate_hz);
void write_f64(const std::filesystem::path &path, const std::vector<double> &samples);
std::vector<double> read_f64(const std::filesystem::path &path);

// Runs a shell command, its output thrown away; whether it succeeded.
bool run(const std::string &command);
// Whether the program is installed, and for ffmpeg whether it has the encoder.
bool has_program(const std::string &name);
bool ffmpeg_has_encoder(const std::string &encoder);

// What libsndfile decodes of the file opened by its own name, in its own scale.
std::vector<double> decode_with_libsndfile(const std::filesystem::path &path);

// The board's rounding of a decoder's samples to 16 bits.
std::int16_t board_sample(double value);
std::vector<std::int16_t> board_samples(const std::vector<double> &samples);

// Everything the board's reader decodes of a file; nullopt when it refuses the file.
struct Decoded {
    host::SoundFileFormat format;
    std::vector<std::int16_t> samples;
    bool faulted = false;
};
std::optional<Decoded> decode_with_board(const std::filesystem::path &path);

// The largest difference between two runs of samples of equal length; -1 when their lengths
// differ.
int largest_difference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b);

} // namespace peers
