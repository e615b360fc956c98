// A tiny terminal program with known behaviour, for testing the pty harness itself before it
// is trusted with the real program. The first argument selects what it does.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void put(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void raw_mode() {
    termios t{};
    tcgetattr(STDIN_FILENO, &t);
    cfmakeraw(&t);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

int read_byte() {
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// Each argument is written as it is, escape bytes included.
int print(int argc, char **argv) {
    for (int i = 2; i < argc; ++i) {
        put(argv[i]);
    }
    return 0;
}

// Shows the bytes of each key: a '.' ends a key, and the line "n: hex ..." replaces the last.
int echo(bool application_cursor) {
    raw_mode();
    if (application_cursor) {
        put("\x1b[?1h");
    }
    put("ready");
    std::string hex;
    for (int count = 1;;) {
        int c = read_byte();
        if (c < 0 || c == 'q') {
            return 0;
        }
        if (c == '.') {
            put("\x1b[2J\x1b[H" + std::to_string(count++) + ":" + hex);
            hex.clear();
            continue;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, " %02x", c);
        hex += digits;
    }
}

int query() {
    raw_mode();
    put("\x1b[5;10H\x1b[6n");
    std::string reply;
    for (int c = read_byte(); c >= 0; c = read_byte()) {
        reply += c == 0x1b ? std::string("ESC") : std::string(1, static_cast<char>(c));
        if (c == 'R') {
            break;
        }
    }
    put("\x1b[H\x1b[2Jreply: " + reply);
    return 0;
}

int environment(int argc, char **argv) {
    for (int i = 2; i < argc; ++i) {
        const char *value = std::getenv(argv[i]);
        put(std::string(argv[i]) + (value ? std::string("=") + value : " unset") + "\r\n");
    }
    char cwd[4096] = "";
    put(std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\r\n");
    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    put("size=" + std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col) + "\r\n");
    put(std::string("tty=") + (isatty(STDIN_FILENO) ? "yes" : "no") + "\r\n");
    return 0;
}

void leave_fullscreen() {
    put("\x1b[?25h\x1b[?1049l");
}

void on_term(int) {
    leave_fullscreen();
    put("terminated\r\n");
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
}

// Like a curses program: alternate screen, hidden cursor, restored on 'q' and on SIGTERM.
int fullscreen() {
    raw_mode();
    std::signal(SIGTERM, on_term);
    put("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2Jinside");
    for (;;) {
        int c = read_byte();
        if (c == 'q') {
            leave_fullscreen();
            put("goodbye\r\n");
            return 3;
        }
        if (c < 0) {
            pause();
        }
    }
}

// Refuses to end politely, so only the harness's kill can end it.
int stubborn() {
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    put("pid=" + std::to_string(getpid()) + "\r\n");
    for (;;) {
        pause();
    }
}

int flood(long lines) {
    char line[32];
    for (long i = 1; i <= lines; ++i) {
        std::snprintf(line, sizeof line, "line %06ld\r\n", i);
        put(line);
    }
    put("end of flood");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "print") {
        return print(argc, argv);
    }
    if (mode == "echo") {
        return echo(argc > 2 && std::string_view(argv[2]) == "app");
    }
    if (mode == "query") {
        return query();
    }
    if (mode == "env") {
        return environment(argc, argv);
    }
    if (mode == "fullscreen") {
        return fullscreen();
    }
    if (mode == "stubborn") {
        return stubborn();
    }
    if (mode == "flood" && argc > 2) {
        return flood(std::atol(argv[2]));
    }
    if (mode == "exit" && argc > 2) {
        return std::atoi(argv[2]);
    }
    if (mode == "kill" && argc > 2) {
        std::raise(std::atoi(argv[2]));
        return 99;
    }
    put("pty_probe: unknown mode\r\n");
    return 2;
}
