// The 80x25 colour text console as a pure grid of cells: windows, text attribute, cursor,
// wrap and scroll behave as on the old DOS console. The terminal renders this grid; nothing
// here knows about terminals, so every drawing is testable cell by cell.
#pragma once

#include "host/keyboard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace screen {

constexpr int Columns = 80;
constexpr int Rows = 25;

// DOS colour numbers.
enum Colour : std::uint8_t {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    MAGENTA = 5,
    BROWN = 6,
    LIGHTGRAY = 7,
    DARKGRAY = 8,
    LIGHTBLUE = 9,
    LIGHTGREEN = 10,
    LIGHTCYAN = 11,
    LIGHTRED = 12,
    LIGHTMAGENTA = 13,
    YELLOW = 14,
    WHITE = 15,
    BLINK = 128,
};

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07; // bits 0-3 foreground, 4-6 background, 7 blink
    bool operator==(const Cell &) const = default;
};
static_assert(sizeof(Cell) == 2);

constexpr int foreground_of(std::uint8_t attr) {
    return attr & 0x0F;
}
constexpr int background_of(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

class TextConsole {
public:
    explicit TextConsole(host::Keyboard *keyboard = nullptr) : keyboard_(keyboard) { reset(); }

    void attach_keyboard(host::Keyboard *keyboard) { keyboard_ = keyboard; }

    // Output window and attributes; positions are 1-based screen positions.
    void WINDOW(int x1, int y1, int x2, int y2);
    void CLRSCR();
    void GOTOXY(int x, int y);
    int WHEREY() const { return cursor_y_ - win_y1_ + 1; }
    void TEXTCOLOR(int colour);
    void TEXTBACKGROUND(int colour);
    std::uint8_t TEXTATTR = 0x07;

    // Writes bytes at the cursor; every byte is a glyph, control bytes included.
    void write(std::string_view text);
    // A line end: first column of the next row, scrolling the window at its bottom.
    void writeln(std::string_view text = {});

    bool KEYPRESSED();
    std::uint8_t READKEY();
    // Blocks until a key waits or the keyboard is woken (the status word changed).
    void wait_for_event();
    // As wait_for_event(), but for timeout_ms at most.
    void wait_for_event_for(int timeout_ms);
    void ring_bell();
    // Whether the ESC just read quits: false when it began a key whose sequence came late.
    bool escape_stands_alone();
    bool CHECKBREAK = true;

    const Cell &cell(int column, int row) const { return cells_[index(column, row)]; }
    // The cells of one screen row, from column 1 to column 80.
    std::span<const Cell, Columns> row_cells(int row) const {
        return std::span<const Cell, Columns>(&cells_[index(1, row)], Columns);
    }
    // Screen position of the cursor.
    int cursor_column() const { return cursor_x_; }
    int cursor_row() const { return cursor_y_; }
    // Grows on every change, so that a renderer can skip an unchanged grid.
    std::uint64_t version() const { return version_; }
    // Text of one screen row, trailing blanks kept.
    std::string row_text(int row) const;
    void reset();

private:
    static std::size_t index(int column, int row) {
        return static_cast<std::size_t>((row - 1) * Columns + (column - 1));
    }
    void new_line();
    void scroll_window_up();

    std::array<Cell, Columns * Rows> cells_{};
    int win_x1_ = 1, win_y1_ = 1, win_x2_ = Columns, win_y2_ = Rows;
    int cursor_x_ = 1, cursor_y_ = 1;
    std::uint64_t version_ = 0;
    host::Keyboard *keyboard_ = nullptr;
};

} // namespace screen
