// The host's local time of day, read once from the wall clock and then advanced by the
// steady clock: a step of the wall clock (a time server, a suspend, a user's date command)
// during a recording or a playback then shifts nothing, and time stamps stay in order.
#pragma once

#include "host/clock.h"

#include <cstdint>
#include <functional>

namespace host {

class SystemClock : public Clock {
public:
    struct Sources {
        std::function<TimeOfDay()> wall;         // local time, with its hundredths
        std::function<std::int64_t()> steady_ms; // any origin, never going back
    };
    // The host's own clocks.
    SystemClock();
    explicit SystemClock(Sources sources);

    TimeOfDay time_of_day() override;

private:
    Sources sources_;
    std::int64_t start_ms_of_day_ = 0; // the wall clock's reading, in ms since midnight
    std::int64_t start_steady_ms_ = 0;
};

} // namespace host
