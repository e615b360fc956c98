// The board's signal handling in one place: it installs the handlers, gives the terminal back
// from them, re-raises a signal that ends the process, stops the job on SIGTSTP and puts the
// previous handlers back. A handler can call neither ncurses nor malloc, so everything it
// writes is handed over beforehand as bytes.
#pragma once

#include <cstddef>
#include <string_view>

struct termios;

namespace host {

// Writes every byte, or as many as the descriptor takes; safe in a signal handler.
void write_all(int fd, const char *bytes, std::size_t count);

class SignalGuard final {
public:
    SignalGuard() = default;
    // Puts the previous handlers back if uninstall() was not called.
    ~SignalGuard();
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    // Keeps the terminal mode of `tty_fd` to give back; false when it is not a terminal.
    bool save_mode(int tty_fd);
    // Installed before ncurses starts, so that ncurses keeps its own handlers out. A signal
    // that was ignored (nohup) stays ignored. `wake_fd` is written on a window change.
    void install(int tty_fd, int out_fd, int wake_fd);
    void uninstall();

    // From here on an ending signal writes `reset` and gives back the saved mode; a stop
    // does the same, and on going on takes the board's mode again and writes `resume`.
    void arm(std::string_view reset, std::string_view resume);
    // The terminal is given back by its owner from here on.
    void disarm();

    // At the end, by the board or by a signal, `request` (the window operation that asks for
    // the size the board found) is sent where the terminal still has the size it was asked
    // for: a window the user has sized since keeps the user's size.
    void give_size_back_at_end(std::string_view request, int asked_rows, int asked_columns);
    // The board's own end; true when the request went out.
    bool give_size_back();

    // Ctrl-Z on the board's raw terminal: stops the job as the terminal's own Ctrl-Z would,
    // through the stop handler. Nothing where the board was started with stops ignored.
    void suspend();

    // True once after each window change.
    bool take_resize();

    // A terminal that hung up without SIGHUP reaching us: gives the terminal back and ends
    // the process as SIGHUP would.
    [[noreturn]] static void end_as_hang_up();

private:
    bool installed_ = false;
};

} // namespace host
