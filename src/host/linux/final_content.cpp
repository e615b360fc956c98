#include "host/linux/final_content.h"

#include "host/linux/colour_map.h"
#include "host/linux/cp437.h"

namespace host {

namespace {

bool blank(const screen::Cell &cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

int last_filled_column(const screen::TextConsole &console, int row) {
    int column = screen::Columns;
    while (column > 0 && blank(console.cell(column, row)))
        --column;
    return column;
}

} // namespace

std::string final_content(const screen::TextConsole &console, bool colour, bool utf8) {
    int last_row = console.cursor_row();
    if (last_filled_column(console, last_row) == 0)
        --last_row;
    std::string text;
    for (int row = 1; row <= last_row; ++row) {
        const int end = last_filled_column(console, row);
        int attr = -1;
        for (int column = 1; column <= end; ++column) {
            const screen::Cell &cell = console.cell(column, row);
            if (colour && cell.attr != attr) {
                attr = cell.attr;
                text += sgr_for(cell.attr);
            }
            append_glyph(text, cell.ch, utf8);
        }
        if (attr != -1)
            text += "\x1b[0m";
        text += '\n';
    }
    return text;
}

} // namespace host
