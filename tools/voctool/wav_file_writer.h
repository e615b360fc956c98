// A 16-bit WAV file written piece by piece, so that a long decode never sits in memory: the
// header is written first and its sizes filled in once the last piece is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace voctool {

class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter &) = delete;
    WavFileWriter &operator=(const WavFileWriter &) = delete;

    bool open(const std::string &path, std::uint32_t sample_rate_hz, std::uint8_t channels);
    // False once a write failed or the data would outgrow what a WAV file can hold.
    bool write(std::span<const std::int16_t> samples);
    // Fills in the sizes and closes; false when anything went wrong on the way.
    bool finish();
    // Closes and deletes the file.
    void discard();

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    std::uint32_t sample_rate_hz_ = 0;
    std::uint8_t channels_ = 1;
    std::uint64_t data_bytes_ = 0;
    bool ok_ = false;
    std::vector<std::byte> bytes_;
};

} // namespace voctool
