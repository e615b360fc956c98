// The one unit that talks to ncurses: a full-screen grid of DOS glyph cells and the keyboard
// behind it. It names no ncurses type, since ncurses' `struct screen` would clash with the
// `screen` namespace in any file that sees both.
#pragma once

#include "host/linux/colour_map.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace host {

class CursesDisplay {
public:
    // Starts ncurses on the terminal behind the two descriptors with the terminfo description
    // `entry` (TERM's when empty), in raw mode with the keypad decoded; nullptr when it cannot.
    static std::unique_ptr<CursesDisplay> open(int input_fd, int output_fd, bool utf8,
                                               const std::string &entry = {});
    // Ends full-screen mode (endwin) and lets go of ncurses.
    ~CursesDisplay();
    CursesDisplay(const CursesDisplay &) = delete;
    CursesDisplay &operator=(const CursesDisplay &) = delete;

    int rows() const;
    int columns() const;
    ColourDepth colour_depth() const { return depth_; }

    // Takes the terminal's new size; the next show() repaints the whole terminal.
    void resize(int rows, int columns);
    // Asks the terminal (xterm's window operation) to take the given size.
    void request_size(int rows, int columns);

    void clear();
    // Row and column from 0.
    void put(int row, int column, std::uint8_t byte, std::uint8_t attr);
    void write_notice(std::string_view text);
    void place_cursor(int row, int column);
    // One refresh: ncurses sends what differs from the terminal's picture.
    void show();
    void bell();

    // Takes every key ncurses has and appends its DOS bytes; true when ncurses saw a resize.
    bool read_keys(std::deque<std::uint8_t> &out);

    // Bytes that reset attributes, show the cursor, leave keypad mode and the alternate
    // screen, for a signal handler that cannot call ncurses.
    std::string reset_sequence() const;
    // Bytes that clear the whole screen in the terminal's default colours, cursor at the top.
    std::string clear_sequence() const;

private:
    struct Curses;
    explicit CursesDisplay(std::unique_ptr<Curses> curses, bool utf8, ColourDepth depth);

    std::unique_ptr<Curses> curses_;
    bool utf8_;
    ColourDepth depth_;
};

} // namespace host
