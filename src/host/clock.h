// The time of day as the old platform reported it; tests set it by hand.
#pragma once

namespace host {

struct TimeOfDay {
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
    int second = 0; // 0-59
    int sec100 = 0; // 0-99
};

class Clock {
public:
    virtual ~Clock() = default;
    // Never jumps: between two readings it advances by the time that passed between them
    // (past 23:59:59.99 it starts again at 00:00:00.00), whatever the host's wall clock did.
    virtual TimeOfDay time_of_day() = 0;
};

} // namespace host
