// The time stamp of the macro recorder: the time of day in hundredths of a second.
#pragma once

#include "base/system.h"
#include "macro/day_time.h"

#include <cstdint>

namespace macro {

// Hundredths of a second since midnight, 0 to 8639999.
std::int32_t LONGTIMER(host::Clock &clock);

} // namespace macro
