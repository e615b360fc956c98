/*
 * Checks a clock that takes the time of day once from the wall clock and then counts on by a
 * steady one. The tests move both sources by hand and compare hundredths of a second since
 * midnight; the last one uses the host's own clocks.
 */
#include "host/system_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using host::TimeOfDay;

// Wall and steady clocks that a test moves by hand, each on its own.
struct HandClocks {
    TimeOfDay wall{10, 0, 0, 0};
    std::int64_t steady_ms = 5000;

    // The sources hold a pointer to this object, so it must stay in place for as long as the clock
    // is used.
    host::SystemClock clock() {
        return host::SystemClock(
            host::SystemClock::Sources{[this] { return wall; }, [this] { return steady_ms; }});
    }
};

// Hundredths since midnight: 10:00 is 36000 seconds and gives 3600000.
std::int32_t cs_of(const TimeOfDay &t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.sec100;
}

TEST(SystemClock, AdvancesByTheSteadyClockWhateverTheWallClockDoes) {
    struct Case {
        const char *what;
        std::int64_t steady_step_ms;
        TimeOfDay wall_after;
        std::int32_t cs;
    };
    const Case cases[] = {
        {"no time passed",                      0,    {10, 0, 0, 0},  3600000},
        {"1.234 s passed",                      1234, {10, 0, 1, 23}, 3600123},
        {"the wall clock stepped back an hour", 1000, {9, 0, 1, 0},   3600100},
        {"the wall clock jumped a day ahead",   10,   {10, 0, 0, 0},  3600001},
        {"the wall clock went past midnight",   0,    {0, 0, 0, 1},   3600000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HandClocks hands;
        host::SystemClock clock = hands.clock();
        // Both hands move only after the clock was made. 1234 ms add 123 hundredths, the rest
        // being dropped, and the new wall time must not show.
        hands.steady_ms += c.steady_step_ms;
        hands.wall = c.wall_after;
        EXPECT_EQ(cs_of(clock.time_of_day()), c.cs);
    }
}

TEST(SystemClock, StartsAgainAtMidnightAsTheTimeOfDayDoes) {
    HandClocks hands;
    hands.wall = {23, 59, 59, 99};
    host::SystemClock clock = hands.clock();
    EXPECT_EQ(cs_of(clock.time_of_day()), 8639999);
    // Two hundredths after 8639999 is 8640001, which wraps at 8640000 to 1. A further full day
    // must come back to the same value.
    hands.steady_ms += 20;
    EXPECT_EQ(cs_of(clock.time_of_day()), 1);
    hands.steady_ms += 24LL * 3600 * 1000;
    EXPECT_EQ(cs_of(clock.time_of_day()), 1);
}

TEST(SystemClock, TheHostsClockStartsAtTheTimeOfDayAndNeverGoesBack) {
    host::SystemClock clock;
    std::int32_t last = cs_of(clock.time_of_day());
    EXPECT_GE(last, 0);
    EXPECT_LT(last, 8640000);
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t now = cs_of(clock.time_of_day());
        EXPECT_TRUE(now >= last || now < 100) << last << " -> " << now; // or past midnight
        last = now;
    }
}

} // namespace
