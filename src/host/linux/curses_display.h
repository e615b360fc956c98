// The one unit that drives ncurses' screen: a full-screen grid of DOS glyph cells and the
// keyboard behind it, decoded by the key table. It names no ncurses type, since ncurses' `struct
// screen` would clash with the `screen` namespace in any file that sees both.
#pragma once

#include "host/linux/colour_map.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// The part of the terminal that is drawn on, from its top-left corner: ncurses keeps a picture
// of this much only, whatever the terminal's size, so that neither memory nor the time of a
// repaint grows with it.
struct DrawnArea {
    int rows = 0;
    int columns = 0;
};

class CursesDisplay {
public:
    // Starts ncurses on the terminal behind the two descriptors with the terminfo description
    // `entry` (TERM's when empty), in raw mode with the keypad decoded; nullptr when it cannot.
    static std::unique_ptr<CursesDisplay> open(int input_fd, int output_fd, bool utf8,
                                               DrawnArea area, const std::string &entry = {});
    // Ends full-screen mode (endwin) and lets go of ncurses.
    ~CursesDisplay();
    CursesDisplay(const CursesDisplay &) = delete;
    CursesDisplay &operator=(const CursesDisplay &) = delete;

    // The terminal's size, as last taken.
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Takes the terminal's new size; the next show() repaints the whole terminal. False when
    // ncurses could not take it: nothing is drawn until a size is taken.
    bool resize(int rows, int columns);
    bool usable() const { return usable_; }
    // Asks the terminal (xterm's window operation) to take the given size.
    void request_size(int rows, int columns);
    static std::string size_request(int rows, int columns);

    void clear();
    // Row and column from 0, inside the drawn area.
    void put(int row, int column, std::uint8_t byte, std::uint8_t attr);
    void write_notice(std::string_view text);
    void place_cursor(int row, int column);
    // One refresh: ncurses sends what differs from the terminal's picture.
    void show();
    void bell();

    // Takes every key ncurses has and appends its DOS bytes; true when ncurses saw a resize.
    // Reading stops at Ctrl-Z (the byte itself, not a glyph that code page 437 gives as 26),
    // leaving what follows it unread.
    bool read_keys(std::deque<std::uint8_t> &out);
    // The rest of the sequence of the last ESC taken alone came late and was dropped.
    bool late_tail_dropped() const;
    int escape_wait_ms() const;
    // The last read_keys() stopped at Ctrl-Z.
    bool read_stopped_at_ctrl_z() const;

    // Bytes that reset attributes, show the cursor, leave keypad mode and the alternate
    // screen and give Alt back its own form, for a signal handler that cannot call ncurses.
    std::string reset_sequence() const;
    // Bytes that take the terminal again after the reset (the alternate screen, keypad mode);
    // a repaint then draws the rest.
    std::string resume_sequence() const;
    // Bytes that clear the whole screen in the terminal's default colours, cursor at the top.
    std::string clear_sequence() const;

private:
    struct Curses;
    CursesDisplay(std::unique_ptr<Curses> curses, bool utf8, ColourDepth depth, DrawnArea area);

    std::unique_ptr<Curses> curses_;
    bool utf8_;
    ColourDepth depth_;
    DrawnArea area_;
    int rows_ = 0;
    int columns_ = 0;
    bool usable_ = true;
};

} // namespace host
