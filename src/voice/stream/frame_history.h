// The frames last handed to the device, so that a pause or a cut can hand back what was not
// heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voice {

class History {
public:
    History() = default;
    History(std::size_t capacity_frames, unsigned channels);

    std::size_t frames() const { return count_ / channels_; }
    void append(std::span<const std::int16_t> samples);
    // Moves the newest out.size() samples into out, oldest first.
    void take_newest(std::span<std::int16_t> out);
    void clear() { start_ = count_ = 0; }

private:
    unsigned channels_ = 1;
    std::vector<std::int16_t> samples_;
    std::size_t start_ = 0; // in samples
    std::size_t count_ = 0;
};

} // namespace voice
