// The board in the DOS palette where the terminal has the colours for it: the nearest entries
// of the 256 on a 256-colour terminal, the PC's own colours where it takes true colour.
#include "sonikeys_fixture.h"
#include "support/test_terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

struct RegionColours {
    const char *what;
    int row, col;
    long fg, bg; // palette indices, or 0xRRGGBB for true colour
};

TEST(Colours, TwoHundredFiftySixColoursShowTheNearestOfTheDosPalette) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    const std::vector<RegionColours> cases = {
        {"title line, white on black", 1,  1,  231, 16 },
        {"key label, yellow on blue",  2,  1,  227, 19 },
        {"key panel, white on red",    3,  52, 231, 124},
        {"key panel, cyan on black",   10, 42, 87,  16 },
        {"status line, on brown",      25, 5,  231, 130},
    };
    for (const RegionColours &c : cases) {
        SCOPED_TRACE(c.what);
        const Cell cell = term.cell(c.row, c.col);
        EXPECT_EQ(cell.fg_index, c.fg);
        EXPECT_EQ(cell.bg_index, c.bg);
        EXPECT_FALSE(cell.bold);
    }
}

// COLORTERM=truecolor: the board draws through the terminal's direct-colour description
// (here the test's own, beside its 256-colour one).
TEST(Colours, TrueColourShowsTheDosPaletteItself) {
    ScratchDir dir;
    dir.write_driver();
    const std::filesystem::path database = support::compile_terminfo(dir.path());
    ASSERT_FALSE(database.empty());
    PtyHarness term(sonikeys(dir,
                             {
    },
                             {{"TERM", "sonikeys-256color"},
                              {"COLORTERM", "truecolor"},
                              {"TERMINFO", database.string()}}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    const std::vector<RegionColours> cases = {
        {"key label, yellow on blue", 2,  1,  0xFFFF55, 0x0000AA},
        {"key panel, white on red",   3,  52, 0xFFFFFF, 0xAA0000},
        {"status line, on brown",     25, 5,  0xFFFFFF, 0xAA5500},
    };
    for (const RegionColours &c : cases) {
        SCOPED_TRACE(c.what);
        const Cell cell = term.cell(c.row, c.col);
        EXPECT_EQ(cell.fg_rgb, c.fg);
        EXPECT_EQ(cell.bg_rgb, c.bg);
    }
    // Black is the one colour the description sends as ANSI 0.
    EXPECT_EQ(term.cell(1, 1).bg_index, 0);
    EXPECT_TRUE(term.output().find("SONIKEYS: TERM") == std::string::npos) << "no stand-in";
}

// Without the variable the same terminal keeps to its 256 colours.
TEST(Colours, WithoutColortermTheSameTerminalKeepsTo256) {
    ScratchDir dir;
    dir.write_driver();
    const std::filesystem::path database = support::compile_terminfo(dir.path());
    ASSERT_FALSE(database.empty());
    PtyHarness term(sonikeys(dir,
                             {
    },
                             {{"TERM", "sonikeys-256color"}, {"TERMINFO", database.string()}}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    EXPECT_EQ(term.cell(25, 5).bg_index, 130);
    EXPECT_EQ(term.cell(25, 5).bg_rgb, -1);
}

} // namespace
} // namespace e2e
