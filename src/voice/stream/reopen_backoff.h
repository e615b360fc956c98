// When the audio thread tries a device again after it failed: at once the first time, then
// after waits that double from tens of milliseconds to about two seconds, so that a device
// that is gone costs no measurable time while the board waits for it.
#pragma once

#include <chrono>

namespace voice {

class ReopenBackoff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds FirstWait{20};
    static constexpr std::chrono::milliseconds LongestWait{2000};

    // The device failed, or an open of it did.
    void failed(Clock::time_point now);
    // A sound played out on it: the next failure is tried again at once.
    void proven() { wait_ = {}; }
    bool due(Clock::time_point now) const { return now >= next_try_; }
    // How long until the next try; zero when it is due.
    Clock::duration wait(Clock::time_point now) const;

private:
    Clock::duration wait_{};
    Clock::time_point next_try_{};
};

} // namespace voice
