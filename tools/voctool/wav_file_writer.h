// A 16-bit WAV file written piece by piece, so that a long decode never sits in memory: the
// header goes first and its sizes are filled in once the last piece is there, or, on a pipe,
// are known beforehand.
#pragma once

#include "audio_files/output_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voctool {

class WavFileWriter {
public:
    voice::OutputError open(const std::string &path, const std::string &input_path);
    // Whether the data's size must be given to start(), since the header cannot be redone.
    bool needs_size_first() const { return !out_.seekable(); }
    bool start(std::uint32_t sample_rate_hz, std::uint8_t channels,
               std::optional<std::uint64_t> data_bytes);
    // False once a write failed or the data would outgrow what a WAV file can hold.
    bool write(std::span<const std::int16_t> samples);
    // Fills in the sizes and gives the file its name; false when anything went wrong on the
    // way, and then nothing is left of it.
    bool finish();
    void discard() { out_.discard(); }
    const std::string &failure() const { return out_.failure(); }

private:
    voice::OutputFile out_;
    std::uint32_t sample_rate_hz_ = 0;
    std::uint8_t channels_ = 1;
    std::uint64_t data_bytes_ = 0;
    bool started_ = false;
    bool ok_ = true;
    std::vector<std::byte> bytes_;
};

} // namespace voctool
