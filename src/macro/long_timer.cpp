/*
 * Folds the clock's four fields into one count: 1:02:03.04 gives 360000 + 12000 + 300 + 4 =
 * 372304.
 */
#include "macro/long_timer.h"
#include "host/clock.h"

namespace macro {

std::int32_t LONGTIMER(host::Clock &clock) {
    const host::TimeOfDay now = clock.time_of_day();
    return std::int32_t{now.hour} * 360000 + std::int32_t{now.minute} * 6000 +
           std::int32_t{now.second} * 100 + std::int32_t{now.sec100};
}

} // namespace macro
