/*
 * Checks how a console screen is turned into text for a shell, with or without colour codes. Each
 * test draws on a TextConsole, places the cursor and compares what host::final_content returns.
 * The cursor decides where the output ends: rows below it are dropped, and its own row is kept
 * only if it holds text. Mono output trims trailing blanks, while colour output fills each row to
 * 80 columns.
 */
#include "host/linux/final_content.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::ColourDepth;
using host::PrintStyle;

// The first flag lets the output use UTF-8; without it the smiley falls back to "o" and an
// accented E to a plain one. The second says the terminal wraps as soon as column 80 is filled.
const PrintStyle Plain{ColourDepth::Mono, true, false};
const PrintStyle PlainAscii{ColourDepth::Mono, false, false};
const PrintStyle Sixteen{ColourDepth::Sixteen, true, false};
const PrintStyle Eight{ColourDepth::Eight, true, false};

std::string blanks(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

// A help listing's end: white banner, a coloured row with a control byte, the last line, and
// the cursor on the blank row below it.
screen::TextConsole listing() {
    screen::TextConsole console;
    console.TEXTCOLOR(15);
    console.writeln("SONIKEYS");
    console.writeln();
    console.TEXTCOLOR(14);
    console.TEXTBACKGROUND(1);
    console.write("/D \x01");
    console.TEXTBACKGROUND(0);
    console.writeln("   ");
    console.TEXTCOLOR(7);
    console.writeln("Use the parameter ? for help.");
    return console;
}

TEST(FinalContent, PlainTextUpToTheCursor) {
    EXPECT_EQ(host::final_content(listing(), Plain),
              "SONIKEYS\n\n/D \xe2\x98\xba\nUse the parameter ? for help.\n");
    EXPECT_EQ(host::final_content(listing(), PlainAscii),
              "SONIKEYS\n\n/D o\nUse the parameter ? for help.\n");
}

// Full rows: a listing on a light background shows as one even black block, and every row
// ends in the terminal's own colours.
TEST(FinalContent, ColourPrintsFullRowsAndChangesOnlyWhereTheAttributeDoes) {
    // The blanks make up 80 columns: 8 + 72 for the banner, 4 + 3 + 73 for the coloured row, 29 +
    // 51 for the last. Each row opens with a colour code because the one before ended in a reset.
    EXPECT_EQ(host::final_content(listing(), Sixteen),
              "\x1b[0;97;40mSONIKEYS\x1b[0;37;40m" + blanks(72) + "\x1b[0m\n" + "\x1b[0;37;40m" +
                  blanks(80) + "\x1b[0m\n" +
                  "\x1b[0;93;44m/D \xe2\x98\xba\x1b[0;93;40m   \x1b[0;37;40m" + blanks(73) +
                  "\x1b[0m\n" + "\x1b[0;37;40mUse the parameter ? for help." + blanks(51) +
                  "\x1b[0m\n");
}

TEST(FinalContent, EightColoursShowBrightTextAsBold) {
    const std::string text = host::final_content(listing(), Eight);
    EXPECT_EQ(text.rfind("\x1b[0;1;37;40mSONIKEYS", 0), 0u) << text;
    EXPECT_EQ(text.find("\x1b[0;9"), std::string::npos) << "no codes beyond eight colours";
}

TEST(FinalContent, AFullRowOnATerminalThatWrapsAtOnceTakesNoLineEnd) {
    screen::TextConsole console;
    console.writeln("one");
    // 3 + 77 columns fill the row, so the cursor has already moved down and a line end would leave
    // an empty line.
    const PrintStyle wraps{ColourDepth::Sixteen, true, true};
    EXPECT_EQ(host::final_content(console, wraps), "\x1b[0;37;40mone" + blanks(77) + "\x1b[0m");
}

TEST(FinalContent, CursorRowWithTextIsKept) {
    screen::TextConsole console;
    console.writeln("one");
    console.write("two");
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, Plain), "one\ntwo\n");
}

TEST(FinalContent, RowsBelowTheCursorAreLeftOut) {
    screen::TextConsole console;
    console.GOTOXY(1, 20);
    console.write("lower");
    console.GOTOXY(1, 1);
    console.write("top");
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, Plain), "top\n");
}

TEST(FinalContent, ClearedScreenPrintsNothingAboveTheCursor) {
    screen::TextConsole console;
    console.TEXTBACKGROUND(1);
    console.CLRSCR();
    // The blank row above the cursor still gives its line end; with the cursor on row 1 nothing is
    // left, not even the blue background.
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, Plain), "\n");
    console.GOTOXY(1, 1);
    EXPECT_EQ(host::final_content(console, Sixteen), "");
}

TEST(FinalContent, ZeroBytesCountAsTrailingBlanks) {
    screen::TextConsole console;
    // The length is given because a plain C string would end at the first zero.
    console.write(std::string("ab\0\0", 4));
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, Plain), "ab\n");
}

// A directory named in UTF-8 reads as its letters for the shell too, as on the board.
TEST(FinalContent, Utf8LettersAsTheBoardShowedThem) {
    screen::TextConsole console;
    console.writeln("C:\\CAF\xC3\x89\\");
    EXPECT_EQ(host::final_content(console, Plain), "C:\\CAF\xC3\x89\\\n");
    EXPECT_EQ(host::final_content(console, PlainAscii), "C:\\CAFE\\\n");
}

} // namespace
