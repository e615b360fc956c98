// Where the device would be if it played at its nominal rate from the first write on. A
// device that keeps frames in its ring paces itself and the clock follows it; one that takes
// everything at once (ALSA's null) is paced by the clock instead, so that a sound still lasts
// as long as it would have sounded and the thread does not spin.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace voice {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit Pacer(std::uint32_t rate_hz = 0) : rate_hz_(rate_hz) {}

    void reset();
    void on_write(std::size_t frames, Clock::time_point now);
    void follow_device(std::size_t queued_frames, Clock::time_point now);
    // Frames the device gave back unplayed.
    void take_back(std::size_t frames);
    std::size_t pending(Clock::time_point now) const;

private:
    std::uint32_t rate_hz_;
    bool started_ = false;
    Clock::time_point origin_{};
    std::uint64_t written_ = 0;
};

} // namespace voice
