// A pseudo-terminal for tests: the program side is a terminal as far as isatty and ncurses
// can tell, the test side writes what a keyboard would send and reads what was drawn.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

class Pty {
public:
    Pty(int rows, int columns);
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool ok() const { return controller_ >= 0 && terminal_ >= 0; }
    // The terminal end, the program's standard input and output.
    int terminal_fd() const { return terminal_; }

    // Bytes as the keyboard sends them; returns once they can be read at the terminal end.
    void type(std::string_view bytes);
    // Everything drawn since the last call.
    std::string drawn();
    void set_size(int rows, int columns);

private:
    int controller_ = -1;
    int terminal_ = -1;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();

private:
    std::string name_;
    std::string old_value_;
    bool had_value_ = false;
};

} // namespace test_support
