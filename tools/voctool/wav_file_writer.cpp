/*
 * Writes 16-bit samples as a WAV file through an OutputFile, in the order open, start, write as
 * often as needed, finish; ok_ carries a failure through to finish, which then discards the
 * output.
 */
#include "wav_file_writer.h"

#include "audio_files/wav_file.h"

#include <algorithm>

namespace voctool {

voice::OutputError WavFileWriter::open(const std::string &path, const std::string &input_path) {
    return out_.open(path, input_path);
}

bool WavFileWriter::start(std::uint32_t sample_rate_hz, std::uint8_t channels,
                          std::optional<std::uint64_t> data_bytes) {
    sample_rate_hz_ = sample_rate_hz;
    channels_ = channels;
    started_ = true;
    // An unknown size is announced as 0. The limit is applied before the cast, so a huge size
    // cannot wrap.
    const auto announced = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(data_bytes.value_or(0), voice::WavMaxDataBytes));
    ok_ = out_.write(voice::wav_header_bytes(sample_rate_hz, channels, announced));
    return ok_;
}

bool WavFileWriter::write(std::span<const std::int16_t> samples) {
    if (!ok_)
        return false;
    // Two bytes a sample, tested before anything of this piece is written.
    if (data_bytes_ + samples.size() * 2 > voice::WavMaxDataBytes)
        return ok_ = false;
    bytes_.clear();
    voice::append_s16_samples(samples, bytes_);
    ok_ = out_.write(bytes_);
    data_bytes_ += bytes_.size();
    return ok_;
}

bool WavFileWriter::finish() {
    ok_ = ok_ && started_;
    // Puts in the size actually written; a pipe keeps the announced one.
    if (ok_ && out_.seekable())
        ok_ = out_.rewrite_start(voice::wav_header_bytes(sample_rate_hz_, channels_,
                                                         static_cast<std::uint32_t>(data_bytes_)));
    ok_ = ok_ && out_.commit();
    // Reached after a failed commit too.
    if (!ok_)
        out_.discard();
    return ok_;
}

} // namespace voctool
