// The host's console: shows a TextConsole's cells full screen on the terminal through ncurses
// and delivers the keyboard as DOS key codes. Without a terminal on standard input and output
// it runs on the cell model alone, taking key bytes from standard input.
#pragma once

#include "host/keyboard.h"
#include "screen/text_console.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace host {

class CursesDisplay;
enum class BoardForm;

class Terminal final : public Keyboard {
public:
    explicit Terminal(const screen::TextConsole &console, int input_fd = 0, int output_fd = 1);
    // Gives the terminal back if finish() was not called, printing nothing.
    ~Terminal() override;
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Takes over the terminal, full screen, when input and output are both terminals; from here
    // on SIGTERM, SIGHUP, SIGINT, SIGQUIT and a crash restore it before the process ends.
    void start();
    // Gives the terminal back and, unless `screen_was_cleared`, prints the console's final
    // content: in colour when the output is a terminal, plain otherwise.
    void finish(bool screen_was_cleared);
    bool full_screen() const { return display_ != nullptr; }

    // Without a terminal: once the input has ended, ESC is waiting whenever this says that
    // nothing plays. Without a probe nothing counts as playing.
    void set_idle_probe(std::function<bool()> nothing_playing);

    // Each of these shows the console, if it changed, once no key is waiting.
    bool key_waiting() override;
    std::uint8_t read_key() override;
    void wait_for_event() override;
    void wait_for_event_for(int timeout_ms) override;
    void wake() override;
    void bell() override;

private:
    void take_input();
    void read_input_bytes();
    bool idle_at_end_of_input() const;
    void render();
    void render_cells(BoardForm form);
    void clear_wake();

    const screen::TextConsole &console_;
    int input_fd_;
    int output_fd_;
    int wake_fd_ = -1;
    bool started_ = false;
    bool finished_ = false;
    bool utf8_ = false;
    std::unique_ptr<CursesDisplay> display_;

    std::deque<std::uint8_t> keys_;
    bool input_ended_ = false;
    std::function<bool()> nothing_playing_;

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
