// What of the console's 80x25 cells the terminal shows, by its size: the whole screen, or on
// an 80x24 terminal a form one row short that keeps everything a user needs. The console's
// cell model stays 80x25; this is how the host lays it on the terminal.
#pragma once

#include "screen/text_console.h"

#include <array>
#include <span>

namespace host {

enum class BoardForm {
    Whole,       // rows 1-25 as they are
    OneRowShort, // rows 2-24 on top, then the status line carrying the title line's text
    TooSmall,    // a notice instead of the board
};

BoardForm board_form(int rows, int columns);

struct BoardFrame {
    int rows = 0; // terminal rows used from the top, each screen::Columns wide
    std::array<screen::Cell, screen::Columns * screen::Rows> cells{};
    int cursor_row = 0; // from 0
    int cursor_column = 0;
    const screen::Cell &at(int row, int column) const {
        return cells[static_cast<std::size_t>(row * screen::Columns + column)];
    }
    std::span<const screen::Cell, screen::Columns> row_cells(int row) const {
        return std::span<const screen::Cell, screen::Columns>(
            &cells[static_cast<std::size_t>(row * screen::Columns)], screen::Columns);
    }
};

// The frame of a form other than TooSmall. One row short, the bottom row is the status line
// with the title line's text at its right end, as long as one blank still parts it from the
// status line's own text; where they would meet, the status line's text wins.
BoardFrame board_frame(const screen::TextConsole &console, BoardForm form);
// The same into a frame kept from one render to the next: a frame built afresh starts by
// filling its 2000 cells with blanks, only to overwrite every one.
void fill_board_frame(const screen::TextConsole &console, BoardForm form, BoardFrame &frame);

} // namespace host
