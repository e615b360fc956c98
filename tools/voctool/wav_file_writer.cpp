/*
 * Streams 16-bit samples into a WAV file whose length is unknown at the start. Opening writes a
 * header with a data size of zero, each write adds to a running byte count, and finishing goes
 * back to rewrite the header with that count. A failure sticks in ok_, so later writes are
 * refused.
 */
#include "wav_file_writer.h"

#include "audio_files/wav_file.h"

namespace voctool {

WavFileWriter::~WavFileWriter() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool WavFileWriter::open(const std::string &path, std::uint32_t sample_rate_hz,
                         std::uint8_t channels) {
    path_ = path;
    sample_rate_hz_ = sample_rate_hz;
    channels_ = channels;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr)
        return false;
    const std::vector<std::byte> header = voice::wav_header_bytes(sample_rate_hz, channels, 0);
    ok_ = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    return ok_;
}

bool WavFileWriter::write(std::span<const std::int16_t> samples) {
    if (!ok_)
        return false;
    // Checked before writing, so the count passed to the header in finish stays within the limit.
    if (data_bytes_ + samples.size() * 2 > voice::WavMaxDataBytes)
        return ok_ = false;
    bytes_.clear();
    voice::append_s16_samples(samples, bytes_);
    ok_ = std::fwrite(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size();
    data_bytes_ += bytes_.size();
    return ok_;
}

bool WavFileWriter::finish() {
    if (file_ == nullptr)
        return false;
    const std::vector<std::byte> header = voice::wav_header_bytes(
        sample_rate_hz_, channels_, static_cast<std::uint32_t>(data_bytes_));
    ok_ = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
          std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    // fclose stands first so that it runs even after an earlier failure.
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}

void WavFileWriter::discard() {
    if (file_ != nullptr)
        std::fclose(file_);
    // Cleared so that the destructor does not close it again.
    file_ = nullptr;
    std::remove(path_.c_str());
}

} // namespace voctool
