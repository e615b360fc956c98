/*
 * Turns the console's rows, from the top to the cursor, into one string: each row is copied, its
 * UTF-8 letters are joined into single cells, and it is then written plain or coloured as the
 * style asks.
 */
#include "host/linux/final_content.h"

#include "host/linux/cp437.h"
#include "host/linux/utf8_letters.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

using Row = std::array<screen::Cell, screen::Columns>;

bool blank(const screen::Cell &cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

// The row as the terminal showed it, UTF-8 letters in one cell each.
Row shown_row(const screen::TextConsole &console, int row) {
    Row cells{};
    std::ranges::copy(console.row_cells(row), cells.begin());
    show_utf8_letters(cells);
    return cells;
}

// Counts columns from 1, so 0 means a wholly blank row; "AB" followed by blanks gives 2.
int last_filled_column(const Row &cells) {
    int column = screen::Columns;
    while (column > 0 && blank(cells[static_cast<std::size_t>(column - 1)]))
        --column;
    return column;
}

void append_plain_row(std::string &text, const Row &cells, bool utf8) {
    const int end = last_filled_column(cells);
    for (int column = 1; column <= end; ++column)
        append_glyph(text, cells[static_cast<std::size_t>(column - 1)].ch, utf8);
    text += '\n';
}

void append_coloured_row(std::string &text, const Row &cells, const PrintStyle &style) {
    // No cell's attribute equals -1, so the first cell sets its colours again after the previous
    // row's reset.
    int attr = -1;
    for (const screen::Cell &cell : cells) {
        if (cell.attr != attr) {
            attr = cell.attr;
            text += sgr_for(cell.attr, style.colours);
        }
        append_glyph(text, cell.ch, style.utf8);
    }
    text += "\x1b[0m";
    // Where the terminal has already wrapped, a line feed here would leave an empty line between
    // rows.
    if (!style.full_row_ends_line)
        text += '\n';
}

} // namespace

std::string final_content(const screen::TextConsole &console, const PrintStyle &style) {
    int last_row = console.cursor_row();
    // With the cursor on a blank row 1 this gives 0, and the result is empty.
    if (last_filled_column(shown_row(console, last_row)) == 0)
        --last_row;
    std::string text;
    for (int row = 1; row <= last_row; ++row) {
        const Row cells = shown_row(console, row);
        if (style.colours == ColourDepth::Mono)
            append_plain_row(text, cells, style.utf8);
        else
            append_coloured_row(text, cells, style);
    }
    return text;
}

} // namespace host
