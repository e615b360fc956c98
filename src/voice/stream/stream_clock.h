// The time as the audio thread sees it: readings and sleeps go through here, so that grace
// periods, stall limits and back-offs can be run in simulated time.
#pragma once

#include <chrono>
#include <thread>

namespace voice {

class StreamClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~StreamClock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

class SteadyStreamClock final : public StreamClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

} // namespace voice
