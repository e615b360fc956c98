#include "process_cpu.h"

#include <ctime>
#include <thread>

namespace e2e {

std::optional<double> cpu_seconds(pid_t pid) {
    // The process's CPU clock sums the run time of its threads as the scheduler counts it,
    // the figure that /proc/<pid>/schedstat gives thread by thread.
    clockid_t clock = 0;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return std::nullopt;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

std::optional<double> cpu_percent(pid_t pid, std::chrono::duration<double> window,
                                  PtyHarness *term) {
    using Clock = std::chrono::steady_clock;
    const std::optional<double> before = cpu_seconds(pid);
    const Clock::time_point start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(window);
    while (Clock::now() < end) {
        if (term != nullptr)
            term->pump(50ms);
        else
            std::this_thread::sleep_for(50ms);
    }
    const std::optional<double> after = cpu_seconds(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!before || !after)
        return std::nullopt;
    return 100.0 * (*after - *before) / elapsed;
}

} // namespace e2e
