/*
 * Takes the wall clock's time of day once, at construction, paired with a reading of the steady
 * clock. Later requests add the steady time passed since then and split the sum into fields. Both
 * sources are passed in as functions, so the arithmetic does not depend on the host's clocks.
 */
#include "host/system_clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <utility>

namespace host {

namespace {

constexpr std::int64_t MsPerDay = 24LL * 60 * 60 * 1000;

TimeOfDay local_time_of_day() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The part of the second comes from the same reading as the seconds: 1234567 ms gives 567,
    // then 56 hundredths.
    const auto sec100 = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    // std::localtime shares one buffer; the key loop is its only caller, but guard it anyway.
    static std::mutex guard;
    std::lock_guard lock(guard);
    const std::tm *local = std::localtime(&seconds);
    return {local->tm_hour, local->tm_min, local->tm_sec, static_cast<int>(sec100)};
}

std::int64_t steady_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t ms_of_day(const TimeOfDay &time) {
    return ((std::int64_t{time.hour} * 60 + time.minute) * 60 + time.second) * 1000 +
           std::int64_t{time.sec100} * 10;
}

} // namespace

SystemClock::SystemClock() : SystemClock(Sources{local_time_of_day, steady_now_ms}) {}

SystemClock::SystemClock(Sources sources) : sources_(std::move(sources)) {
    // Read together, so that the steady clock's origin stands for the wall clock's reading.
    start_ms_of_day_ = ms_of_day(sources_.wall());
    start_steady_ms_ = sources_.steady_ms();
}

TimeOfDay SystemClock::time_of_day() {
    const std::int64_t passed_ms = sources_.steady_ms() - start_steady_ms_;
    // Wraps past midnight: with a start at 23:59:59.50, or 86399500 ms, the sum one second later
    // is 86400500, which leaves 500, or 0:00:00.50.
    const std::int64_t ms = ((start_ms_of_day_ + passed_ms) % MsPerDay + MsPerDay) % MsPerDay;
    return {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

} // namespace host
