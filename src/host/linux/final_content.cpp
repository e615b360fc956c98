/*
 * Walks the console's rows from 1 to the last one worth keeping and builds one string, plain or
 * coloured by the style's depth. Only the plain form trims, since trailing blanks in colour still
 * show their background.
 */
#include "host/linux/final_content.h"

#include "host/linux/cp437.h"

namespace host {

namespace {

bool blank(const screen::Cell &cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

// Columns count from 1, so 0 means the whole row is blank.
int last_filled_column(const screen::TextConsole &console, int row) {
    int column = screen::Columns;
    while (column > 0 && blank(console.cell(column, row)))
        --column;
    return column;
}

void append_plain_row(std::string &text, const screen::TextConsole &console, int row, bool utf8) {
    const int end = last_filled_column(console, row);
    for (int column = 1; column <= end; ++column)
        append_glyph(text, console.cell(column, row).ch, utf8);
    text += '\n';
}

void append_coloured_row(std::string &text, const screen::TextConsole &console, int row,
                         const PrintStyle &style) {
    // -1 matches no attribute byte, so each row's first cell sends its colours again after the
    // previous row's reset.
    int attr = -1;
    for (int column = 1; column <= screen::Columns; ++column) {
        const screen::Cell &cell = console.cell(column, row);
        if (cell.attr != attr) {
            attr = cell.attr;
            text += sgr_for(cell.attr, style.colours);
        }
        append_glyph(text, cell.ch, style.utf8);
    }
    text += "\x1b[0m";
    if (!style.full_row_ends_line)
        text += '\n';
}

} // namespace

std::string final_content(const screen::TextConsole &console, const PrintStyle &style) {
    int last_row = console.cursor_row();
    // Drops one row at most, and blank rows above it stay. With the cursor on an empty row 1 the
    // result is an empty string.
    if (last_filled_column(console, last_row) == 0)
        --last_row;
    std::string text;
    for (int row = 1; row <= last_row; ++row) {
        if (style.colours == ColourDepth::Mono)
            append_plain_row(text, console, row, style.utf8);
        else
            append_coloured_row(text, console, row, style);
    }
    return text;
}

} // namespace host
