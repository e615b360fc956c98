// Time-of-day arithmetic for macros: time stamps count hundredths of a second since
// midnight, so differences and sums are taken modulo one day.
#pragma once

#include <cstdint>

namespace macro {

constexpr std::int32_t CentisecondsPerDay = 8640000;

// Time from start_cs to now_cs in hundredths, taken modulo one day so that a recording
// running past midnight keeps counting up.
constexpr std::int32_t elapsed_cs(std::int32_t start_cs, std::int32_t now_cs) {
    const std::int32_t difference = (now_cs - start_cs) % CentisecondsPerDay;
    return difference < 0 ? difference + CentisecondsPerDay : difference;
}

// The time of day delta_cs after (or, negative, before) time_cs.
constexpr std::int32_t day_time_plus(std::int32_t time_cs, std::int32_t delta_cs) {
    return elapsed_cs(0, time_cs % CentisecondsPerDay + delta_cs % CentisecondsPerDay);
}

} // namespace macro
