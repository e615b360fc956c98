// Output frames waiting to be written, with room in front for frames to play again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voice {

class FrameFifo {
public:
    FrameFifo() = default;
    FrameFifo(std::size_t capacity_frames, unsigned channels);

    std::size_t frames() const { return (end_ - begin_) / channels_; }
    std::span<const std::int16_t> front(std::size_t frames) const {
        return std::span(samples_).subspan(begin_, frames * channels_);
    }
    std::span<std::int16_t> front_to_change(std::size_t frames) {
        return std::span(samples_).subspan(begin_, frames * channels_);
    }
    void consume(std::size_t frames) { begin_ += frames * channels_; }
    std::span<std::int16_t> room(std::size_t most_frames);
    void commit(std::size_t frames) { end_ += frames * channels_; }
    // Room for frames at the front, ahead of what is queued; the caller fills it.
    std::span<std::int16_t> open_front(std::size_t frames);
    void clear() { begin_ = end_ = 0; }

private:
    void compact();

    unsigned channels_ = 1;
    std::vector<std::int16_t> samples_;
    std::size_t begin_ = 0; // in samples
    std::size_t end_ = 0;
};

} // namespace voice
