#include "host/system_clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace host {

TimeOfDay SystemClock::time_of_day() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto sec100 = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    // std::localtime shares one buffer; the key loop is its only caller, but guard it anyway.
    static std::mutex guard;
    std::lock_guard lock(guard);
    const std::tm *local = std::localtime(&seconds);
    return {local->tm_hour, local->tm_min, local->tm_sec, static_cast<int>(sec100)};
}

} // namespace host
