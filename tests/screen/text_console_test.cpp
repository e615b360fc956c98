/*
 * Sets out the console's rules for windows, colours, wrapping and scrolling. WINDOW takes screen
 * positions, and after it GOTOXY and WHEREY count from the window's corner, while cursor_column,
 * cursor_row, cell and row_text count from the screen's. Writing stays inside the window, and new
 * or cleared cells take the current TEXTATTR.
 */
#include "screen/text_console.h"

#include <gtest/gtest.h>

#include <string>

using screen::TextConsole;

namespace {

// Columns count from 1 and substr from 0. Column 0 would turn into a huge offset, on which substr
// throws.
std::string text_at(const TextConsole &console, int column, int row, int length) {
    return console.row_text(row).substr(static_cast<std::size_t>(column - 1),
                                        static_cast<std::size_t>(length));
}

} // namespace

TEST(TextConsole, WindowRejectsRectanglesOffTheScreen) {
    struct Case {
        const char *what;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"column 0",         0,  1,  10, 10},
        {"column past 80",   1,  1,  81, 10},
        {"row past 25",      1,  1,  10, 26},
        {"inverted columns", 10, 1,  5,  10},
        {"inverted rows",    1,  10, 10, 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextConsole console;
        // A valid window is set first. Its corner, 5 and 5, shows afterwards that the rejected
        // call left it in force.
        console.WINDOW(5, 5, 10, 10);
        console.WINDOW(c.x1, c.y1, c.x2, c.y2);
        console.GOTOXY(1, 1);
        EXPECT_EQ(console.cursor_column(), 5);
        EXPECT_EQ(console.cursor_row(), 5);
    }
}

TEST(TextConsole, ClrscrFillsOnlyTheWindowWithTheAttribute) {
    TextConsole console;
    console.TEXTBACKGROUND(screen::BLUE);
    console.TEXTCOLOR(screen::WHITE);
    console.WINDOW(3, 2, 5, 4);
    console.CLRSCR();
    EXPECT_EQ(console.cell(3, 2).attr, 0x1F);
    EXPECT_EQ(console.cell(5, 4).attr, 0x1F);
    EXPECT_EQ(console.cell(2, 2).attr, 0x07);
    EXPECT_EQ(console.cell(6, 4).attr, 0x07);
    EXPECT_EQ(console.cell(3, 5).attr, 0x07);
}

TEST(TextConsole, TextcolorKeepsBackgroundAndSetsBlinkFromHighBits) {
    TextConsole console;
    console.TEXTBACKGROUND(screen::BROWN);
    // The low four bits of 143 are the colour, 15, and the part above them turns on blinking:
    // 0x80, brown as 0x60 and 0x0F make 0xEF. The 11 that follows has no high bits, so blinking
    // goes off again.
    console.TEXTCOLOR(143);
    EXPECT_EQ(console.TEXTATTR, 0xEF);
    console.TEXTCOLOR(11);
    EXPECT_EQ(console.TEXTATTR, 0x6B);
    console.TEXTBACKGROUND(12); // backgrounds are taken mod 8
    EXPECT_EQ(console.TEXTATTR, 0x4B);
}

TEST(TextConsole, GotoxyCountsFromTheWindowAndIgnoresPositionsOutsideIt) {
    TextConsole console;
    console.WINDOW(40, 8, 80, 18);
    console.GOTOXY(2, 3);
    EXPECT_EQ(console.cursor_column(), 41);
    EXPECT_EQ(console.cursor_row(), 10);
    EXPECT_EQ(console.WHEREY(), 3);
    // The window has 41 columns and 11 rows, so column 42 and row 12 are each one too far.
    console.GOTOXY(42, 1);
    EXPECT_EQ(console.cursor_column(), 41);
    console.GOTOXY(1, 12);
    EXPECT_EQ(console.cursor_row(), 10);
}

TEST(TextConsole, WritingTheLastColumnWrapsAtOnce) {
    TextConsole console;
    console.WINDOW(1, 1, 10, 3);
    // Ten characters fill the row exactly, and the cursor moves on at once, not when the next
    // character comes.
    console.write("0123456789");
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.cursor_row(), 2);
    console.write("ab");
    EXPECT_EQ(text_at(console, 1, 2, 2), "ab");
}

TEST(TextConsole, MovingBelowTheWindowScrollsOnlyTheWindow) {
    TextConsole console;
    console.write(std::string(80, 'x')); // row 1 outside the window stays
    console.WINDOW(1, 2, 80, 3);
    console.TEXTBACKGROUND(screen::BLUE);
    console.writeln("first");
    // This lands on the window's last row, and its line end scrolls, so the text moves up to row 2
    // and pushes out the first line.
    console.writeln("second");
    EXPECT_EQ(text_at(console, 1, 2, 6), "second");
    EXPECT_EQ(console.cell(1, 3).attr, 0x17); // the new last row takes the attribute
    EXPECT_EQ(console.cursor_row(), 3);
    EXPECT_EQ(text_at(console, 1, 1, 3), "xxx");
    EXPECT_EQ(console.cell(1, 4).ch, ' ');
}

TEST(TextConsole, OneRowWindowKeepsOnlyWhatFollowsTheLastWrap) {
    TextConsole console;
    console.WINDOW(1, 25, 80, 25);
    // The 80th character wraps, which scrolls the only row away and leaves it blank for the rest.
    console.write(std::string(80, 'a') + "tail");
    EXPECT_EQ(text_at(console, 1, 25, 5), "tail ");
}

TEST(TextConsole, ControlBytesAreGlyphsNotMovements) {
    TextConsole console;
    // Each of the six bytes takes one cell, so z ends up in column 6 of the same row.
    console.write(std::string("a\r\n\x1b\x07z", 6));
    EXPECT_EQ(console.cell(2, 1).ch, '\r');
    EXPECT_EQ(console.cell(4, 1).ch, 0x1B);
    EXPECT_EQ(console.cell(6, 1).ch, 'z');
    EXPECT_EQ(console.cursor_row(), 1);
}
