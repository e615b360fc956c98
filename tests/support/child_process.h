// Runs a piece of a test in a child process, for what must not happen to the test itself: a
// limit set on the process, or an end in the middle of a step.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace support {

// The child's exit code (run's answer), or -1 when it did not exit (a signal ended it).
inline int exit_code_in_child(const std::function<int()> &run) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(run());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace support
