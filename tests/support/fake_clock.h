// A clock that tells the time a test sets, optionally moving on by a fixed step after every
// reading, so that two readings in a row can be told apart.
#pragma once

#include "host/clock.h"

#include <cstdint>

namespace support {

class FakeClock final : public host::Clock {
public:
    static constexpr std::int32_t CentisecondsPerDay = 8640000;

    void set(int hour, int minute, int second, int sec100) {
        set_cs(((hour * 60 + minute) * 60 + second) * 100 + sec100);
    }
    // Hundredths since midnight; wraps past midnight as the time of day does.
    void set_cs(std::int32_t cs) {
        now_cs_ = ((cs % CentisecondsPerDay) + CentisecondsPerDay) % CentisecondsPerDay;
    }
    void advance_cs(std::int32_t cs) { set_cs(now_cs_ + cs); }
    std::int32_t now_cs() const { return now_cs_; }

    std::int32_t step_cs_per_reading = 0;
    int readings = 0;

    host::TimeOfDay time_of_day() override {
        const std::int32_t cs = now_cs_;
        ++readings;
        advance_cs(step_cs_per_reading);
        return host::TimeOfDay{cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100};
    }

private:
    std::int32_t now_cs_ = 0;
};

} // namespace support
