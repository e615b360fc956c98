/*
 * Keeps the latest samples in a ring of fixed size, where start_ marks the oldest and appending to
 * a full ring overwrites from there.
 */
#include "voice/stream/frame_history.h"

#include <algorithm>

namespace voice {

History::History(std::size_t capacity_frames, unsigned channels)
    : channels_(channels), samples_(capacity_frames * channels) {}

void History::append(std::span<const std::int16_t> samples) {
    const std::size_t size = samples_.size();
    if (size == 0)
        return;
    if (samples.size() >= size)
        samples = samples.last(size);
    // At most two runs: up to the ring's end, then from its start.
    std::size_t at = (start_ + count_) % size;
    while (!samples.empty()) {
        const std::size_t run = std::min(samples.size(), size - at);
        std::copy_n(samples.begin(), run, samples_.begin() + static_cast<std::ptrdiff_t>(at));
        samples = samples.subspan(run);
        at = (at + run) % size;
        // In a ring of 8 holding 6 from start_ 0, appending 4 writes 2 at index 6, then 2 at index
        // 0, which moves start_ to 2.
        const std::size_t overflow = count_ + run > size ? count_ + run - size : 0;
        count_ = std::min(count_ + run, size);
        start_ = (start_ + overflow) % size;
    }
}

void History::take_newest(std::span<std::int16_t> out) {
    // out must hold no more than count_ samples, or this unsigned subtraction wraps.
    const std::size_t first = count_ - out.size();
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = samples_[(start_ + first + i) % samples_.size()];
    count_ = first;
}

} // namespace voice
