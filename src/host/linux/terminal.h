// The host's console: shows a TextConsole's cells full screen on the terminal through ncurses
// and delivers the keyboard as DOS key codes. When standard input or output is redirected it
// draws on the controlling terminal; without any terminal it runs on the cell model alone,
// taking key bytes from standard input.
#pragma once

#include "host/key_sources.h"
#include "host/keyboard.h"
#include "host/linux/final_content.h"
#include "host/linux/terminal_type.h"
#include "screen/text_console.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pollfd;

namespace host {

class CursesDisplay;
class SignalGuard;
enum class BoardForm;
struct BoardFrame;

// The exit code of a run that needed the board on a terminal that cannot place the cursor.
constexpr int CannotShowBoardExitCode = 69;

class Terminal final : public Keyboard {
public:
    explicit Terminal(const screen::TextConsole &console, int input_fd = 0, int output_fd = 1);
    // Gives the terminal back if finish() was not called, printing nothing.
    ~Terminal() override;
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // The terminal to draw on when standard input or output is not one ("/dev/tty": the
    // controlling terminal). Unset, a redirected run never draws.
    void use_controlling_terminal(std::string path) { controlling_terminal_ = std::move(path); }

    // Takes over the terminal, full screen, when input and output are both terminals (or the
    // controlling terminal stands in for them); from here on every signal that ends the
    // process restores it first, and so does a hang-up that no SIGHUP reports, which then
    // ends the process as SIGHUP does.
    void start();
    // Gives the terminal back and, unless `screen_was_cleared`, prints the final content of
    // `for_shell` (the console itself when null) to standard output: in the terminal's colours
    // when it is a terminal, plain otherwise.
    void finish(bool screen_was_cleared, const screen::TextConsole *for_shell = nullptr);
    bool full_screen() const { return display_ != nullptr; }

    // Called when the board first waits for a key on a terminal that cannot show it (it
    // cannot place the cursor); it is expected to end the program. Without one, the input
    // counts as ended.
    void set_cannot_show_handler(std::function<void()> handler) {
        cannot_show_handler_ = std::move(handler);
    }
    // What the shell should be told once the terminal is given back: a stand-in terminal
    // description, or why the board could not be shown. Empty, or lines ending in '\n'.
    std::string end_note() const;

    // Without a terminal: once the input has ended, Enter is waiting once (an endless repeat
    // ends as Enter ends it), then ESC whenever this says that nothing plays. Without a probe
    // nothing counts as playing.
    void set_idle_probe(std::function<bool()> nothing_playing);
    // Called for ESC while the terminal is too small to show the board, where no other key
    // acts; it is expected to end the program, as the notice says.
    void set_unseen_escape_handler(std::function<void()> handler) {
        unseen_escape_handler_ = std::move(handler);
    }
    // One more source of keys, watched in the same wait as the terminal.
    void add_key_source(KeySource &source);

    // Each of these shows the console, if it changed, once no key is waiting.
    bool key_waiting() override;
    std::uint8_t read_key() override;
    void wait_for_event() override;
    void wait_for_event_for(int timeout_ms) override;
    void wake() override;
    void bell() override;
    bool escape_stands_alone() override;

private:
    bool open_display(int input_fd, int output_fd);
    int open_controlling_terminal() const;
    void stop_if_cannot_show();
    PrintStyle print_style() const;
    void take_input();
    void give_end_of_input_key();
    void take_resize();
    bool board_unseen() const;
    void drop_unseen_keys(std::size_t from);
    void suspend();
    void read_input_bytes();
    bool idle_at_end_of_input() const;
    void render();
    void render_cells(BoardForm form);
    void open_wake();
    void clear_wake();

    const screen::TextConsole &console_;
    // The terminal drawn on; the controlling terminal's when it stands in.
    int input_fd_;
    int output_fd_;
    int print_fd_; // standard output, where the final content goes
    std::string controlling_terminal_;
    int tty_fd_ = -1; // the controlling terminal, when it was opened
    TerminalType type_;
    bool drew_ = false;
    bool cannot_show_ = false;
    bool cannot_show_reported_ = false;
    std::function<void()> cannot_show_handler_;
    // Where wake() writes and the wait polls: one eventfd, or the two ends of a pipe where
    // the system would not make one.
    int wake_fd_ = -1;
    int wake_write_fd_ = -1;
    bool started_ = false;
    bool finished_ = false;
    bool utf8_ = false;
    int found_columns_ = 0;        // the width found, when a larger size was asked for
    bool size_given_back_ = false; // the end asked for the size found
    std::unique_ptr<SignalGuard> signals_;
    std::unique_ptr<CursesDisplay> display_;

    std::deque<std::uint8_t> keys_;
    KeySources sources_;
    std::vector<pollfd> poll_fds_;
    // The terminal has been asked for keys since the last wait began.
    bool input_taken_since_wait_ = false;
    // The last wait's poll ended without the terminal readable, and no check came since.
    bool terminal_empty_at_wake_ = false;
    bool input_ended_ = false;
    bool enter_given_at_end_ = false;
    bool no_terminal_note_due_ = false;
    bool suspend_waiting_ = false; // Ctrl-Z came after keys not yet handled
    std::function<bool()> nothing_playing_;
    std::function<void()> unseen_escape_handler_;

    std::unique_ptr<BoardFrame> frame_; // what the terminal should show, built at each render
    std::array<screen::Cell, screen::Columns * screen::Rows> shown_{};
    std::uint64_t shown_version_ = 0;
    int shown_cursor_column_ = 0;
    int shown_cursor_row_ = 0;
    bool repaint_all_ = true;
    bool key_taken_since_render_ = false;
    bool notice_shown_ = false;
    int notice_rows_ = 0;
    int notice_columns_ = 0;
};

} // namespace host
