/*
 * Lays the console's 25 rows out for the terminal, either one to one or squeezed into 24 by
 * merging the title row into the status row. The rows are copied first, and the cursor moves along
 * with the row it stands on. Last, each row goes through the UTF-8 step, whose result replaces the
 * cursor's column. Console rows and columns count from 1, those of the frame from 0.
 */
#include "host/linux/board_frame.h"

#include "host/linux/utf8_letters.h"

#include <algorithm>

namespace host {

namespace {

constexpr int TitleRow = 1;
constexpr int StatusRow = screen::Rows;

bool is_blank(const screen::Cell &cell) {
    // Characters 0 and 0xFF also show as blanks in the DOS character set. The attribute is not
    // looked at, so a coloured bar without text counts as blank.
    return cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
}

// First and last column (from 1) of the row's text; 0 and 0 for a blank row.
struct Span {
    int first = 0;
    int last = 0;
    bool empty() const { return first == 0; }
};

Span text_span(const screen::TextConsole &console, int row) {
    Span span;
    for (int column = 1; column <= screen::Columns; ++column) {
        if (is_blank(console.cell(column, row)))
            continue;
        if (span.empty())
            span.first = column;
        span.last = column;
    }
    return span;
}

void copy_row(const screen::TextConsole &console, int console_row, BoardFrame &frame,
              int frame_row) {
    std::ranges::copy(console.row_cells(console_row),
                      frame.cells.begin() +
                          static_cast<std::ptrdiff_t>(frame_row * screen::Columns));
}

// Where the title's text starts on the bottom row (from 1), or 0 when it is not shown there.
int place_title(const screen::TextConsole &console) {
    const Span title = text_span(console, TitleRow);
    if (title.empty())
        return 0;
    // Right-aligns the text: a title in columns 3 to 22 starts at 80 - 19 = 61 and ends at 80. The
    // status text must then end by column 59, which leaves column 60 blank.
    const int start = screen::Columns - (title.last - title.first);
    const Span status = text_span(console, StatusRow);
    return status.last < start - 1 ? start : 0;
}

void fill_one_row_short(const screen::TextConsole &console, BoardFrame &frame) {
    frame.rows = screen::Rows - 1;
    for (int row = TitleRow + 1; row < StatusRow; ++row)
        copy_row(console, row, frame, row - 2);
    const int bottom = frame.rows - 1;
    copy_row(console, StatusRow, frame, bottom);
    const Span title = text_span(console, TitleRow);
    const int start = place_title(console);
    if (start != 0)
        for (int column = title.first; column <= title.last; ++column)
            frame.cells[static_cast<std::size_t>(bottom * screen::Columns + start - 1 + column -
                                                 title.first)] = console.cell(column, TitleRow);

    const int row = console.cursor_row();
    int column = console.cursor_column();
    // The cursor keeps its offset from the title's first character. Just past the title's end it
    // would land on column 81 and is held at 80; far to the left it is raised to column 1 below.
    if (row == TitleRow && start != 0)
        column = std::min(start + column - title.first, screen::Columns);
    frame.cursor_row = row == TitleRow || row == StatusRow ? bottom : row - 2;
    frame.cursor_column = std::max(column, 1) - 1;
}

} // namespace

BoardForm board_form(int rows, int columns) {
    if (columns < screen::Columns || rows < screen::Rows - 1)
        return BoardForm::TooSmall;
    return rows < screen::Rows ? BoardForm::OneRowShort : BoardForm::Whole;
}

BoardFrame board_frame(const screen::TextConsole &console, BoardForm form) {
    BoardFrame frame;
    fill_board_frame(console, form, frame);
    return frame;
}

void fill_board_frame(const screen::TextConsole &console, BoardForm form, BoardFrame &frame) {
    if (form == BoardForm::OneRowShort) {
        fill_one_row_short(console, frame);
    } else {
        frame.rows = screen::Rows;
        for (int row = 1; row <= screen::Rows; ++row)
            copy_row(console, row, frame, row - 1);
        frame.cursor_row = console.cursor_row() - 1;
        frame.cursor_column = console.cursor_column() - 1;
    }
    // Only the first frame.rows rows are filled; in a kept frame that is one row short, the cells
    // after them still hold what was there before.
    for (int row = 0; row < frame.rows; ++row) {
        const std::span<screen::Cell, screen::Columns> cells(
            &frame.cells[static_cast<std::size_t>(row * screen::Columns)], screen::Columns);
        const int cursor =
            show_utf8_letters(cells, row == frame.cursor_row ? frame.cursor_column : -1);
        if (row == frame.cursor_row)
            frame.cursor_column = cursor;
    }
}

} // namespace host
