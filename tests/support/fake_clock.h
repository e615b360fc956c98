// A clock that shows whatever time the test sets.
#pragma once

#include "host/clock.h"

namespace testing_support {

class FakeClock : public host::Clock {
public:
    host::TimeOfDay now{};
    host::TimeOfDay time_of_day() override { return now; }
    void set_cs(int hundredths) {
        now = {hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100};
    }
};

} // namespace testing_support
