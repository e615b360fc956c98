#include "host/linux/final_content.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(host::final_content(listing(), false, true),
              "SONIKEYS\n\n/D \xe2\x98\xba\nUse the parameter ? for help.\n");
    EXPECT_EQ(host::final_content(listing(), false, false),
              "SONIKEYS\n\n/D o\nUse the parameter ? for help.\n");
}

TEST(FinalContent, ColourChangesOnlyWhereTheAttributeDoes) {
    EXPECT_EQ(host::final_content(listing(), true, true),
              "\x1b[0;97;40mSONIKEYS\x1b[0m\n"
              "\n"
              "\x1b[0;93;44m/D \xe2\x98\xba\x1b[0m\n"
              "\x1b[0;37;40mUse the parameter ? for help.\x1b[0m\n");
}

TEST(FinalContent, CursorRowWithTextIsKept) {
    screen::TextConsole console;
    console.writeln("one");
    console.write("two");
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, false, true), "one\ntwo\n");
}

TEST(FinalContent, RowsBelowTheCursorAreLeftOut) {
    screen::TextConsole console;
    console.GOTOXY(1, 20);
    console.write("lower");
    console.GOTOXY(1, 1);
    console.write("top");
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, false, true), "top\n");
}

TEST(FinalContent, ClearedScreenPrintsNothing) {
    screen::TextConsole console;
    console.TEXTBACKGROUND(1);
    console.CLRSCR();
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, true, true), "\n");
    console.GOTOXY(1, 1);
    EXPECT_EQ(host::final_content(console, true, true), "");
}

TEST(FinalContent, ZeroBytesCountAsTrailingBlanks) {
    screen::TextConsole console;
    console.write(std::string("ab\0\0", 4));
    console.GOTOXY(1, 2);
    EXPECT_EQ(host::final_content(console, false, true), "ab\n");
}

} // namespace
