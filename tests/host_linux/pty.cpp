/*
 * Opens a pseudo-terminal pair and works it from the test's end: type() writes to the controller
 * and waits at the terminal end, drawn() empties the controller. Both descriptors are -1 when
 * opening fails, so ok() has to be asked first. ScopedEnv puts an environment variable back, or
 * unsets it, when the object goes.
 */
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace test_support {

Pty::Pty(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0) {
        controller_ = terminal_ = -1;
        return;
    }
    // drawn() reads until nothing is left; on a blocking descriptor its last read() would wait for
    // more output.
    fcntl(controller_, F_SETFL, fcntl(controller_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
    if (terminal_ >= 0)
        close(terminal_);
    if (controller_ >= 0)
        close(controller_);
}

void Pty::type(std::string_view bytes) {
    // What was drawn before is thrown away here, so a test that needs it calls drawn() first.
    drawn(); // keep the terminal's output from filling up
    [[maybe_unused]] const ssize_t written = write(controller_, bytes.data(), bytes.size());
    // The pty hands input over to the terminal end on its own schedule.
    pollfd fd{terminal_, POLLIN, 0};
    // Two seconds at most: a terminal still in line mode shows no input before a line end.
    poll(&fd, 1, 2000);
}

std::string Pty::drawn() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(controller_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

void Pty::set_size(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(terminal_, TIOCSWINSZ, &size);
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) {
        had_value_ = true;
        old_value_ = old;
    }
    setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_value_)
        setenv(name_.c_str(), old_value_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace test_support
