/*
 * Keeps the queued samples in one contiguous buffer of fixed size, where consuming only moves
 * begin_ and the samples shift down to the start once room is asked for at either end, so a span
 * taken before that no longer shows the same frames.
 */
#include "voice/stream/frame_fifo.h"

#include <algorithm>
#include <cstring>

namespace voice {

FrameFifo::FrameFifo(std::size_t capacity_frames, unsigned channels)
    : channels_(channels), samples_(capacity_frames * channels) {}

std::span<std::int16_t> FrameFifo::room(std::size_t most_frames) {
    compact();
    const std::size_t free_frames = (samples_.size() - end_) / channels_;
    return std::span(samples_).subspan(end_, std::min(free_frames, most_frames) * channels_);
}

// Gives fewer frames than asked when less space is free, so the caller must go by the span's size.
std::span<std::int16_t> FrameFifo::open_front(std::size_t frames) {
    compact();
    const std::size_t samples = std::min(frames * channels_, samples_.size() - end_);
    std::memmove(samples_.data() + samples, samples_.data(), end_ * sizeof(std::int16_t));
    end_ += samples;
    return std::span(samples_).first(samples);
}

void FrameFifo::compact() {
    if (begin_ == 0)
        return;
    std::memmove(samples_.data(), samples_.data() + begin_, (end_ - begin_) * sizeof(std::int16_t));
    end_ -= begin_;
    begin_ = 0;
}

} // namespace voice
