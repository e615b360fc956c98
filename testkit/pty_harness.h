// Runs a program on a pseudo-terminal and reads its screen back through libvterm, so that
// end-to-end tests drive a binary the way a user at an 80x25 xterm would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;

// Generous on purpose: a loaded CI machine may be slow, and a passing test never waits this long.
inline constexpr std::chrono::milliseconds DefaultTimeout = 10s;

struct Launch {
    std::string program;
    std::vector<std::string> args;
    // Set over the inherited environment. TERM defaults to xterm-256color unless unset_env
    // names it.
    std::map<std::string, std::string> env;
    // Removed from the inherited environment; LINES and COLUMNS always are, since curses
    // would prefer them to the pty's size.
    std::vector<std::string> unset_env;
    std::filesystem::path cwd; // empty: the test's own
    int rows = 25;
    int cols = 80;
    // False: the terminal ignores the alternate screen, as GNU screen does by default.
    bool alternate_screen = true;
    // The size the pty reports when it is to differ from the screen read back: a terminal of
    // 10000x10000 cells cannot be emulated, but the program can be told it runs on one.
    // 0 takes rows and cols.
    int pty_rows = 0;
    int pty_cols = 0;
};

// One screen cell as a user sees it. Colours are DOS colour numbers (0 black ... 6 brown,
// 7 light gray ... 15 white), a colour outside the sixteen read as the nearest of the DOS
// palette; the terminal's default foreground reads as 7, its default background as 0.
struct Cell {
    std::string glyph; // UTF-8; " " for an empty cell
    int fg = 7;
    int bg = 0;
    bool blink = false;
    bool bold = false;
    int fg_ansi = -1; // the terminal's colour index, -1 for the default colour
    int bg_ansi = -1;
    int fg_index = -1; // the palette index as sent (0-255); -1 for the default or a direct colour
    int bg_index = -1;
    long fg_rgb = -1; // a direct colour as sent, 0xRRGGBB; -1 for the default or an indexed one
    long bg_rgb = -1;
};

struct ExitStatus {
    std::optional<int> code;   // low eight bits, as a shell sees them
    std::optional<int> signal; // the signal that ended the process
    // What $? shows: the code, or 128 + the signal.
    int shell_status() const { return code ? *code : 128 + signal.value_or(0); }
};

struct Position {
    int row; // 1-based
    int col;
};

// Keys as an xterm sends them; the cursor and editing keys follow the application-cursor
// mode that the program has set, like a real terminal.
enum class Key {
    Esc,
    Enter,
    Tab,
    Backspace,
    Space,
    CtrlC,
    AltH,
    F1,
    F2,
    F3,
    F10,
    CtrlF1,
    Home,
    End,
    Ins,
    Del,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
};

// Maps a terminal colour index 0-15 to the DOS colour number that shows as it.
int dos_from_ansi(int ansi);

// The environment a launch runs in, as NAME=value strings: the inherited one with the
// launch's changes.
std::vector<std::string> environment_for(const Launch &launch);

// What execve() takes to run a launch: the program with its arguments, and the environment of
// environment_for(), as null-ended arrays of pointers into strings held here. Built before a
// fork, so that the child calls nothing but exec-safe functions.
class ExecArguments {
public:
    explicit ExecArguments(const Launch &launch);
    // The arrays point into the strings, which must stay where they are.
    ExecArguments(const ExecArguments &) = delete;
    ExecArguments &operator=(const ExecArguments &) = delete;

    const char *program() const { return argv_[0]; }
    char *const *argv() const { return argv_.data(); }
    char *const *envp() const { return envp_.data(); }

private:
    std::vector<std::string> arg_strings_;
    std::vector<std::string> env_strings_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};

class PtyHarness {
public:
    explicit PtyHarness(const Launch &launch);
    ~PtyHarness(); // kills the child's process group if it still runs
    PtyHarness(const PtyHarness &) = delete;
    PtyHarness &operator=(const PtyHarness &) = delete;

    pid_t pid() const { return pid_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    void send(std::string_view bytes);
    void press(Key key);
    void signal(int sig);
    // Closes the terminal's side, as a terminal window that is closed or a link that drops:
    // the child's terminal hangs up. Nothing is read from it afterwards.
    void hang_up();

    // The terminal takes a new size, as when its window is dragged: the pty reports it (the
    // program gets SIGWINCH) and the screen read back has it too. Like a terminal that
    // reflows or scrolls its lines on a resize, it keeps none of its picture: whatever the
    // test sees afterwards, the program drew after the resize. The pty may report a size of
    // its own (pty_rows, pty_cols; 0 for the same), one too large to emulate.
    void resize(int rows, int cols, int pty_rows = 0, int pty_cols = 0);

    // Reads what the child has written, waiting up to `wait` for the first byte.
    void pump(std::chrono::milliseconds wait = 0ms);
    // Pumps until the predicate holds; false when the timeout passes or the child's side of the
    // pty closes first.
    bool wait_until(const std::function<bool(const PtyHarness &)> &holds,
                    std::chrono::milliseconds timeout = DefaultTimeout);
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = DefaultTimeout);
    // Reaps the child and drains the pty; nullopt if it is still running at the timeout.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = DefaultTimeout);
    bool exited() const { return status_.has_value(); }

    // Screen positions are 1-based, as on the DOS screen.
    Cell cell(int row, int col) const;
    // `length` cells from (row, col); past the last column it reads on at the next row, as
    // the screen's memory runs.
    std::string text(int row, int col, int length) const;
    std::string row_text(int row) const; // the whole row, trailing blanks dropped
    std::string screen_text() const;     // every row, trailing blanks dropped, '\n' after each
    // Searches the rows laid end to end, so a text that wrapped at the right margin is found.
    std::optional<Position> find(std::string_view text) const;
    bool screen_contains(std::string_view text) const { return find(text).has_value(); }
    Position cursor() const;
    bool alt_screen() const { return alt_screen_; }
    bool cursor_visible() const { return cursor_visible_; }
    // The screen as text, for failure messages.
    std::string dump() const;

    // Keeps the row's text now and every text it shows as the bytes not read yet arrive, in
    // order: a text that a later one covers before the test looks is kept too, so a test on a
    // busy machine still sees each one. Repeats in a row are kept once; a row being written
    // leaves its partial texts as well.
    void watch_row(int row);
    const std::vector<std::string> &row_history() const { return row_history_; }

    // Every byte the child wrote.
    const std::string &output() const { return output_; }
    // The bytes written after the child last left the alternate screen: what it leaves for the
    // shell. Empty when it never left.
    std::string output_after_fullscreen() const;
    bool left_fullscreen() const { return left_fullscreen_at_.has_value(); }
    // The terminal edits lines, echoes and turns Ctrl-C into a signal, as a shell expects
    // it: what a program that took it raw must leave behind.
    bool line_editing() const;

private:
    friend struct VTermHooks;
    void write_all(std::string_view bytes);
    void feed(std::string_view bytes);
    bool try_reap();

    int rows_;
    int cols_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool eof_ = false;
    bool feeding_ = false;
    std::optional<ExitStatus> status_;
    VTerm *vterm_ = nullptr;
    VTermScreen *screen_ = nullptr;
    std::string output_;
    bool alt_screen_ = false;
    bool cursor_visible_ = true;
    std::optional<std::size_t> left_fullscreen_at_;
    int watched_row_ = 0; // 0: none
    bool watched_row_damaged_ = false;
    std::vector<std::string> row_history_;
};

} // namespace e2e
