#include "host/linux/signal_guard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

// Every signal whose default action ends the process, but the real-time ones, which are
// numbered at run time. SIGPIPE is ignored by the program, and stays so.
constexpr std::array<int, 22> FixedEndingSignals = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

template <typename Each> void for_each_ending_signal(Each each) {
    for (const int signal_number : FixedEndingSignals)
        each(signal_number);
    // glibc keeps the first real-time signals for its threads: SIGRTMIN is the first free one.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        each(signal_number);
}

// What the signal handlers need, filled in before they are installed: a handler may touch
// nothing but these, write(), ioctl() and tcsetattr(). One terminal per process, so one of
// these.
struct SignalState {
    volatile std::sig_atomic_t armed = 0;
    volatile std::sig_atomic_t resized = 0;
    int tty_fd = -1;
    int out_fd = -1;
    int wake_fd = -1;
    termios saved{};
    std::array<char, 512> reset{};
    std::size_t reset_bytes = 0;
    std::array<char, 128> resume{};
    std::size_t resume_bytes = 0;
    std::array<char, 32> size_back{};
    std::size_t size_back_bytes = 0;
    int asked_rows = 0;
    int asked_columns = 0;
    std::array<bool, NSIG> installed{}; // by signal number
    bool stop_installed = false;
    struct sigaction previous_winch {};
};
SignalState signal_state;

void restore_terminal() {
    if (signal_state.armed == 0)
        return;
    signal_state.armed = 0;
    write_all(signal_state.out_fd, signal_state.reset.data(), signal_state.reset_bytes);
    tcsetattr(signal_state.tty_fd, TCSANOW, &signal_state.saved);
}

bool give_size_back_now() {
    if (signal_state.size_back_bytes == 0)
        return false;
    winsize size{};
    const bool as_asked = ioctl(signal_state.out_fd, TIOCGWINSZ, &size) == 0 &&
                          size.ws_row == signal_state.asked_rows &&
                          size.ws_col == signal_state.asked_columns;
    if (as_asked)
        write_all(signal_state.out_fd, signal_state.size_back.data(), signal_state.size_back_bytes);
    signal_state.size_back_bytes = 0;
    return as_asked;
}

void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    const bool was_armed = signal_state.armed != 0;
    restore_terminal();
    if (was_armed)
        give_size_back_now();
    // SA_RESETHAND has put the default action back: the signal, delivered once this handler
    // returns, ends the process as it would have without us.
    raise(signal_number);
    errno = saved_errno;
}

void on_window_change(int) {
    const int saved_errno = errno;
    signal_state.resized = 1;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_state.wake_fd, &one, sizeof one);
    errno = saved_errno;
}

// Ctrl-Z is a key on the board's raw terminal; a SIGTSTP sent from outside stops the board
// as a job is stopped: the terminal given back first, taken again once the job goes on, and
// the whole screen repainted at the next render. ncurses would do the same, but it switches
// its own handler off and on around every refresh, two system calls each time.
void on_stop_signal(int) {
    const int saved_errno = errno;
    const bool was_armed = signal_state.armed != 0;
    termios board_mode{};
    if (was_armed) {
        tcgetattr(signal_state.tty_fd, &board_mode);
        restore_terminal();
    }
    struct sigaction stop_now {};
    sigemptyset(&stop_now.sa_mask);
    stop_now.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop_now, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP); // pending while this handler runs, and taken once unblocked
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (was_armed) {
        tcsetattr(signal_state.tty_fd, TCSANOW, &board_mode);
        write_all(signal_state.out_fd, signal_state.resume.data(), signal_state.resume_bytes);
        signal_state.armed = 1;
        on_window_change(SIGWINCH); // the shell may have drawn anything meanwhile
    }
    errno = saved_errno;
}

void copy_bytes(std::string_view from, char *to, std::size_t room, std::size_t &count) {
    count = std::min(from.size(), room);
    std::memcpy(to, from.data(), count);
}

} // namespace

void write_all(int fd, const char *bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

SignalGuard::~SignalGuard() {
    uninstall();
}

bool SignalGuard::save_mode(int tty_fd) {
    return tcgetattr(tty_fd, &signal_state.saved) == 0;
}

void SignalGuard::install(int tty_fd, int out_fd, int wake_fd) {
    signal_state.tty_fd = tty_fd;
    signal_state.out_fd = out_fd;
    signal_state.wake_fd = wake_fd;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for_each_ending_signal([&action](int signal_number) {
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        const bool by_default = previous.sa_handler == SIG_DFL;
        signal_state.installed[static_cast<std::size_t>(signal_number)] = by_default;
        if (by_default)
            sigaction(signal_number, &action, nullptr);
    });
    action.sa_handler = on_window_change;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &signal_state.previous_winch);
    struct sigaction previous_stop {};
    sigaction(SIGTSTP, nullptr, &previous_stop);
    signal_state.stop_installed = previous_stop.sa_handler == SIG_DFL;
    if (signal_state.stop_installed) {
        action.sa_handler = on_stop_signal;
        sigaction(SIGTSTP, &action, nullptr);
    }
    installed_ = true;
}

void SignalGuard::uninstall() {
    if (!installed_)
        return;
    installed_ = false;
    signal_state.size_back_bytes = 0;
    struct sigaction default_action {};
    sigemptyset(&default_action.sa_mask);
    default_action.sa_handler = SIG_DFL;
    for_each_ending_signal([&default_action](int signal_number) {
        if (signal_state.installed[static_cast<std::size_t>(signal_number)])
            sigaction(signal_number, &default_action, nullptr);
    });
    signal_state.installed = {};
    sigaction(SIGWINCH, &signal_state.previous_winch, nullptr);
    if (signal_state.stop_installed)
        sigaction(SIGTSTP, &default_action, nullptr);
    signal_state.stop_installed = false;
}

void SignalGuard::arm(std::string_view reset, std::string_view resume) {
    copy_bytes(reset, signal_state.reset.data(), signal_state.reset.size(),
               signal_state.reset_bytes);
    copy_bytes(resume, signal_state.resume.data(), signal_state.resume.size(),
               signal_state.resume_bytes);
    signal_state.armed = 1;
}

void SignalGuard::disarm() {
    signal_state.armed = 0;
}

void SignalGuard::give_size_back_at_end(std::string_view request, int asked_rows,
                                        int asked_columns) {
    signal_state.size_back_bytes = 0; // a handler never sees half a request
    signal_state.asked_rows = asked_rows;
    signal_state.asked_columns = asked_columns;
    std::size_t bytes = 0;
    copy_bytes(request, signal_state.size_back.data(), signal_state.size_back.size(), bytes);
    signal_state.size_back_bytes = bytes;
}

bool SignalGuard::give_size_back() {
    return give_size_back_now();
}

void SignalGuard::suspend() {
    // The whole process group, as the terminal signals it: a pipeline stops together.
    if (installed_ && signal_state.stop_installed)
        kill(0, SIGTSTP);
}

bool SignalGuard::take_resize() {
    if (signal_state.resized == 0)
        return false;
    signal_state.resized = 0;
    return true;
}

// A terminal that hung up without SIGHUP reaching us (ignored, or the terminal simply gone)
// would leave the board playing for nobody; end the way SIGHUP ends it.
void SignalGuard::end_as_hang_up() {
    restore_terminal();
    ::signal(SIGHUP, SIG_DFL);
    sigset_t hang_up;
    sigemptyset(&hang_up);
    sigaddset(&hang_up, SIGHUP);
    pthread_sigmask(SIG_UNBLOCK, &hang_up, nullptr);
    raise(SIGHUP);
    _exit(128 + SIGHUP);
}

} // namespace host
