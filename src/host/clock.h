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
    virtual TimeOfDay time_of_day() = 0;
};

} // namespace host
