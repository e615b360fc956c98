/*
 * Checks that an escape byte in a file name or a bank file is drawn as text and never carried out
 * by the terminal. Each test plants a control sequence in its data, starts the board on a pty and
 * looks from two sides: the raw output must not hold the sequence, and the parsed screen must show
 * the expected text, free of red letters and stray characters.
 */
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

// The code page 437 glyph of byte 0x1B.
const std::string EscGlyph = "\xe2\x86\x90";

// 4 is the DOS number of red, the colour ESC[31m selects. Blank cells are passed over, since their
// foreground cannot be seen.
void expect_no_red_text(const PtyHarness &term) {
    for (int row = 1; row <= term.rows(); ++row) {
        for (int col = 1; col <= term.cols(); ++col) {
            const Cell c = term.cell(row, col);
            if (c.glyph != " ") {
                EXPECT_NE(c.fg, 4) << "red text at row " << row << " col " << col;
            }
        }
    }
}

TEST(EscapeByte, InAFileNameIsListedWithoutActingOnTheTerminal) {
    ScratchDir dir;
    dir.write_driver();
    dir.write("A\x1b[31mB.VOC", voc_file());
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    ASSERT_TRUE(term.wait_until([](const PtyHarness &t) { return t.cell(2, 4).glyph != " "; }))
        << term.dump();

    // The B that follows the sequence in the name is part of the search, so a colour change of the
    // program's own does not match.
    EXPECT_EQ(term.output().find("\x1b[31mB"), std::string::npos)
        << "the name's escape byte reached the terminal as a control";
    std::string name = term.text(2, 4, 12);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_TRUE(name.find(EscGlyph) != std::string::npos || name.find('~') != std::string::npos)
        << "shown as its glyph or under an alias: " << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".VOC") << name;
    expect_no_red_text(term);

    // Nothing strays into the list beyond the one name.
    for (int row = 2; row <= 24; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // The name fills columns 4 to 15; column 3 and columns 16 to 20 around it make the six
        // blanks.
        EXPECT_EQ(term.text(row, 3, 1) + term.text(row, 16, 5), std::string(6, ' '));
        if (row > 2) {
            EXPECT_EQ(term.text(row, 3, 18), std::string(18, ' '));
        }
        EXPECT_EQ(term.text(row, 23, 17), std::string(17, ' '));
        for (int col = 1; col <= 39; ++col) {
            EXPECT_EQ(term.cell(row, col).bg, 1) << "col " << col;
        }
    }
    EXPECT_EQ(term.text(3, 40, static_cast<int>(PanelHeading.size())), PanelHeading);
}

TEST(EscapeByte, InABankFileShowsAsItsGlyphInTitleNameAndDescription) {
    ScratchDir dir;
    dir.write_driver();
    dir.write("SOUND.1", "Bank\x1b[31mX\r\n"
                         "\r\n"
                         "N\x1b[41mM.VOC;D\x1b[2JE\r\n");
    PtyHarness term(sonikeys(dir, {"/B1"}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();

    EXPECT_EQ(term.row_text(1), "SOUND BANK # 1  --  Bank" + EscGlyph + "[31mX");
    // Lengths count cells, not bytes: N, the glyph and the nine characters after it make 11,
    // though the glyph takes three bytes in UTF-8.
    EXPECT_EQ(term.text(2, 4, 11), "N" + EscGlyph + "[41mM.VOC");
    expect_no_red_text(term);
    for (int col = 1; col <= 39; ++col) {
        EXPECT_EQ(term.cell(2, col).bg, 1) << "col " << col;
    }

    term.press(Key::Tab);
    // A clear-screen control reaching the terminal would wipe the labels this waits for.
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    EXPECT_EQ(term.text(2, 4, 6), "D" + EscGlyph + "[2JE");
    EXPECT_EQ(term.row_text(1), "SOUND BANK # 1  --  Bank" + EscGlyph + "[31mX");

    for (const char *control : {"\x1b[31mX", "\x1b[41mM", "\x1b[2JE"}) {
        EXPECT_EQ(term.output().find(control), std::string::npos)
            << "a bank file's escape byte reached the terminal as a control";
    }
}

} // namespace
} // namespace e2e
