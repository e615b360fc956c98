// The CPU time a running program costs, to the nanosecond: the scheduler's own count of every
// thread's run time, not the 10 ms ticks of /proc/<pid>/stat, so that a window of a second
// tells an idle program from one that wakes too often.
#pragma once

#include "pty_harness.h"

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace e2e {

// CPU time the process has used so far, all its threads together, those that have ended
// included; nullopt once it has been reaped.
std::optional<double> cpu_seconds(pid_t pid);

// Percent of one core that the process used over `window`. With a terminal, its output is
// read meanwhile, so that a program writing to it is never held up by a full pty.
std::optional<double> cpu_percent(pid_t pid, std::chrono::duration<double> window,
                                  PtyHarness *term = nullptr);

} // namespace e2e
