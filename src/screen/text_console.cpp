/*
 * Holds the screen as a grid of cells that write() fills at the cursor with the current TEXTATTR.
 * The cursor is kept in screen positions and stays inside the current window, which is what keeps
 * index() within the array. Calls that alter cells, window or cursor also raise version_, while a
 * colour change shows only in cells drawn later. Key calls go to the attached keyboard, with fixed
 * answers when there is none.
 */
#include "screen/text_console.h"

#include "base/program_state.h"

#include <string>

namespace screen {

void TextConsole::reset() {
    cells_.fill(Cell{});
    TEXTATTR = 0x07;
    win_x1_ = 1, win_y1_ = 1, win_x2_ = Columns, win_y2_ = Rows;
    cursor_x_ = 1, cursor_y_ = 1;
    ++version_;
}

void TextConsole::WINDOW(int x1, int y1, int x2, int y2) {
    // A window that does not fit is ignored whole, so the old window and cursor stay valid.
    if (x1 < 1 || x1 > x2 || x2 > Columns || y1 < 1 || y1 > y2 || y2 > Rows)
        return;
    win_x1_ = x1, win_y1_ = y1, win_x2_ = x2, win_y2_ = y2;
    cursor_x_ = x1, cursor_y_ = y1;
    ++version_;
}

void TextConsole::CLRSCR() {
    for (int row = win_y1_; row <= win_y2_; ++row)
        for (int column = win_x1_; column <= win_x2_; ++column)
            cells_[index(column, row)] = Cell{' ', TEXTATTR};
    cursor_x_ = win_x1_, cursor_y_ = win_y1_;
    ++version_;
}

void TextConsole::GOTOXY(int x, int y) {
    const int column = win_x1_ + x - 1;
    const int row = win_y1_ + y - 1;
    if (x < 1 || y < 1 || column > win_x2_ || row > win_y2_)
        return;
    cursor_x_ = column, cursor_y_ = row;
    ++version_;
}

void TextConsole::TEXTCOLOR(int colour) {
    // Any high bit of the colour means blink: RED + BLINK (0x84) over attribute 0x17 gives 0x94,
    // the background kept.
    const int blink = (colour & 0xF0) != 0 ? 0x80 : 0;
    TEXTATTR = static_cast<std::uint8_t>((TEXTATTR & 0x70) | (colour & 0x0F) | blink);
}

void TextConsole::TEXTBACKGROUND(int colour) {
    TEXTATTR = static_cast<std::uint8_t>((TEXTATTR & 0x8F) | ((colour & 0x07) << 4));
}

void TextConsole::write(std::string_view text) {
    for (const char byte : text) {
        cells_[index(cursor_x_, cursor_y_)] = Cell{static_cast<std::uint8_t>(byte), TEXTATTR};
        // Wraps as soon as the last column is filled, so writeln() of 80 characters from column 1
        // of the full window moves down two rows.
        if (++cursor_x_ > win_x2_)
            new_line();
    }
    ++version_;
}

void TextConsole::writeln(std::string_view text) {
    write(text);
    new_line();
    ++version_;
}

void TextConsole::new_line() {
    cursor_x_ = win_x1_;
    if (++cursor_y_ > win_y2_) {
        scroll_window_up();
        cursor_y_ = win_y2_;
    }
}

void TextConsole::scroll_window_up() {
    // Copies from the top down, so each row is read before it is overwritten.
    for (int row = win_y1_; row < win_y2_; ++row)
        for (int column = win_x1_; column <= win_x2_; ++column)
            cells_[index(column, row)] = cells_[index(column, row + 1)];
    for (int column = win_x1_; column <= win_x2_; ++column)
        cells_[index(column, win_y2_)] = Cell{' ', TEXTATTR};
}

bool TextConsole::KEYPRESSED() {
    return keyboard_ != nullptr && keyboard_->key_waiting();
}

std::uint8_t TextConsole::READKEY() {
    return keyboard_ != nullptr ? keyboard_->read_key() : base::EscapeKey;
}

void TextConsole::wait_for_event() {
    if (keyboard_ != nullptr)
        keyboard_->wait_for_event();
}

void TextConsole::wait_for_event_for(int timeout_ms) {
    if (keyboard_ != nullptr)
        keyboard_->wait_for_event_for(timeout_ms);
}

bool TextConsole::escape_stands_alone() {
    // True without a keyboard, to match the Escape that READKEY() then returns.
    return keyboard_ == nullptr || keyboard_->escape_stands_alone();
}

void TextConsole::ring_bell() {
    if (keyboard_ != nullptr)
        keyboard_->bell();
}

std::string TextConsole::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= Columns; ++column)
        text.push_back(static_cast<char>(cell(column, row).ch));
    return text;
}

} // namespace screen
