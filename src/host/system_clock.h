// The host's local time of day, as the old platform's clock gave it.
#pragma once

#include "host/clock.h"

namespace host {

class SystemClock : public Clock {
public:
    TimeOfDay time_of_day() override;
};

} // namespace host
