/*
 * Converts interleaved samples from one rate to another as they arrive in pieces. push() emits the
 * output frames whose two neighbouring input frames are known, and keeps the last frame of the
 * piece as the left neighbour for the next; finish() then emits the rest by holding that frame.
 * Positions come from a running output count, so rounding does not build up and piece sizes do not
 * change the result.
 */
#include "audio_files/linear_resampler.h"

namespace voice {

LinearResampler::LinearResampler(std::uint32_t in_rate_hz, std::uint32_t out_rate_hz,
                                 std::uint8_t channels)
    : in_rate_(in_rate_hz), out_rate_(out_rate_hz), channels_(channels), last_frame_(channels, 0) {}

// index is at least consumed_ - 1, since push() stops only there or beyond; one kept frame is
// therefore enough.
std::int16_t LinearResampler::frame_sample(std::uint64_t index, std::size_t channel,
                                           std::span<const std::int16_t> in) const {
    if (index < consumed_)
        return last_frame_[channel];
    return in[static_cast<std::size_t>(index - consumed_) * channels_ + channel];
}

// Output frame k lies at input position k * in / out: between frames index and index + 1,
// remainder / out of the way. Integer arithmetic keeps equal rates an exact copy.
void LinearResampler::emit(std::uint64_t index, std::uint64_t remainder,
                           std::span<const std::int16_t> in, std::vector<std::int16_t> &out) const {
    const std::uint64_t available = consumed_ + in.size() / channels_;
    for (std::size_t c = 0; c < channels_; ++c) {
        const std::int64_t a = frame_sample(index, c, in);
        const std::int64_t b = index + 1 < available ? frame_sample(index + 1, c, in) : a;
        const auto weight = static_cast<std::int64_t>(remainder);
        const auto scale = static_cast<std::int64_t>(out_rate_);
        const std::int64_t mixed = a * (scale - weight) + b * weight;
        // Round half away from zero.
        const std::int64_t value = (mixed >= 0 ? mixed + scale / 2 : mixed - scale / 2) / scale;
        out.push_back(static_cast<std::int16_t>(value));
    }
}

void LinearResampler::push(std::span<const std::int16_t> in, std::vector<std::int16_t> &out) {
    const std::uint64_t frames = in.size() / channels_;
    if (frames == 0)
        return;
    const std::uint64_t end = consumed_ + frames;
    while (true) {
        const std::uint64_t position = next_output_ * in_rate_;
        const std::uint64_t index = position / out_rate_;
        // Frame index + 1 is not here yet. From 8000 to 16000 Hz, three input frames give four
        // output frames here, and finish() adds two.
        if (index + 1 >= end)
            break;
        emit(index, position % out_rate_, in, out);
        ++next_output_;
    }
    // Saved only after the loop, which still reads the frame before this piece.
    for (std::size_t c = 0; c < channels_; ++c)
        last_frame_[c] = in[static_cast<std::size_t>(frames - 1) * channels_ + c];
    consumed_ = end;
}

void LinearResampler::finish(std::vector<std::int16_t> &out) {
    if (consumed_ == 0)
        return;
    while (true) {
        const std::uint64_t position = next_output_ * in_rate_;
        const std::uint64_t index = position / out_rate_;
        if (index >= consumed_)
            break;
        emit(index, position % out_rate_, {}, out);
        ++next_output_;
    }
}

} // namespace voice
