/*
 * Checks the first screen cell by cell: backgrounds, labels, texts and colours, each against a
 * table or a loop over the 80x25 cells. The fixture starts the program in a directory without
 * sounds and waits for the whole board before a test reads it. The last two tests launch their
 * own, because they need a sound file or another TERM in place before the start. Rows and columns
 * count from 1.
 */
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace e2e {
namespace {

// The board as it comes up in a directory with a driver and no sound files.
class StartScreen : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write_driver();
        term_ = std::make_unique<PtyHarness>(sonikeys(dir_));
        // A fatal failure in SetUp keeps the test body from running on a half-drawn board.
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }

    // Declared before term_ and so destroyed after it: the directory outlives the harness that
    // uses it.
    ScratchDir dir_;
    std::unique_ptr<PtyHarness> term_;
};

// Both ends of each range are inclusive.
struct Region {
    const char *what;
    int top, bottom, left, right;
    int bg;
};

TEST_F(StartScreen, RegionsHaveTheirBackgrounds) {
    // Together the regions cover all 80x25 cells without overlap, so a stray background anywhere
    // is caught. A change to one border must move its neighbour's too.
    const Region regions[] = {
        {"title line",              1,  1,  1,  60, 0},
        {"right of the title line", 1,  1,  61, 80, 0},
        {"list area",               2,  24, 1,  39, 1},
        {"key panel, upper box",    2,  7,  40, 80, 4},
        {"key panel, lower box",    8,  18, 40, 80, 0},
        {"below the key panel",     19, 24, 40, 80, 1},
        {"status line",             25, 25, 1,  80, 6},
    };
    for (const auto &r : regions) {
        SCOPED_TRACE(r.what);
        int wrong = 0;
        for (int row = r.top; row <= r.bottom; ++row) {
            for (int col = r.left; col <= r.right; ++col) {
                // The counter rises only for a wrong cell. The first three are reported one by one
                // and the rest only through the total below, which keeps a badly drawn region
                // readable.
                if (term_->cell(row, col).bg != r.bg && wrong++ < 3) {
                    ADD_FAILURE() << "row " << row << " col " << col << " has background "
                                  << term_->cell(row, col).bg << ", not " << r.bg;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(StartScreen, ListShowsEveryKeyLabelInYellowAndNothingElse) {
    for (int r = 1; r <= 23; ++r) {
        // The list starts below the title line: r = 1 is row 2 with a and A, r = 23 is row 24 with
        // w and W.
        const int row = r + 1;
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(term_->text(row, 1, 2), std::string(1, static_cast<char>('a' + r - 1)) + ":");
        EXPECT_EQ(term_->text(row, 21, 2), std::string(1, static_cast<char>('A' + r - 1)) + ":");
        for (int col : {1, 2, 21, 22}) {
            EXPECT_EQ(term_->cell(row, col).fg, 14) << "col " << col;
        }
        // With the labels, these blanks fill columns 1 to 39, right up to the key panel at column
        // 40.
        EXPECT_EQ(term_->text(row, 3, 18), std::string(18, ' ')) << "an empty bank";
        EXPECT_EQ(term_->text(row, 23, 17), std::string(17, ' '));
    }
}

struct PanelLine {
    int row;
    std::string text;
    int fg;
};

TEST_F(StartScreen, KeyPanelShowsItsTexts) {
    const PanelLine lines[] = {
        {2,  "",                                        15},
        {3,  std::string(PanelHeading),                 15},
        {4,  "",                                        15},
        {7,  "",                                        15},
        {8,  "",                                        11},
        {9,  "  A-W    Plays appropriate sound file",   11},
        {10, "  a-w    Plays appropriate sound file",   11},
        {11, "",                                        11},
        {12, "  F1-F10 Switch to different sound bank", 11},
        {13, "",                                        11},
        {14, "  TAB    Toggle wide/narrow display",     11},
        {15, "  ALT-H  Help screen",                    11},
        {16, "",                                        11},
        {17, "  ESC    Exits program",                  11},
        {18, "",                                        11},
    };
    for (const auto &line : lines) {
        SCOPED_TRACE("row " + std::to_string(line.row));
        std::string expected = line.text;
        // Padding to 41 covers columns 40 to 80, so leftover characters after a text fail the
        // comparison as well.
        expected.resize(41, ' ');
        EXPECT_EQ(term_->text(line.row, 40, 41), expected);
        for (int col = 40; col < 40 + static_cast<int>(line.text.size()); ++col) {
            // A blank shows no foreground, so its colour is left open.
            if (line.text[static_cast<std::size_t>(col - 40)] != ' ') {
                EXPECT_EQ(term_->cell(line.row, col).fg, line.fg) << "col " << col;
            }
        }
    }
}

TEST_F(StartScreen, TitleLineNamesTheAutoDefinedBank) {
    const std::string title = "SOUND BANK # 0  --  Auto Defined";
    // The title has 32 characters, so 28 blanks must follow it up to column 60.
    EXPECT_EQ(term_->text(1, 1, 60), title + std::string(60 - title.size(), ' '));
    for (int col = 1; col <= static_cast<int>(title.size()); ++col) {
        if (title[static_cast<std::size_t>(col - 1)] != ' ') {
            EXPECT_EQ(term_->cell(1, col).fg, 15) << "col " << col;
            EXPECT_FALSE(term_->cell(1, col).blink) << "col " << col;
        }
    }
}

TEST_F(StartScreen, StatusLineIsBlank) {
    // Only the text is looked at here; RegionsHaveTheirBackgrounds checks the line's colour.
    EXPECT_EQ(term_->row_text(25), "");
}

TEST_F(StartScreen, RowsBelowThePanelAreBlank) {
    for (int row = 19; row <= 24; ++row) {
        EXPECT_EQ(term_->text(row, 40, 41), std::string(41, ' ')) << "row " << row;
    }
}

TEST(StartScreenWithSounds, ListsAutoDefinedSoundsInWhite) {
    ScratchDir dir;
    dir.write_driver();
    // Written before the launch, so that the program finds it when it starts.
    dir.write("BOOM.VOC", voc_file());
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    // wait_for_board looks at labels and not at names, so the name needs a wait of its own.
    ASSERT_TRUE(term.wait_until([](const PtyHarness &t) { return t.text(2, 4, 8) == "BOOM.VOC"; }))
        << term.dump();
    // The name follows "a:" and a blank, so its eight characters fill columns 4 to 11.
    for (int col = 4; col < 12; ++col) {
        EXPECT_EQ(term.cell(2, col).fg, 15) << "col " << col;
        EXPECT_EQ(term.cell(2, col).bg, 1) << "col " << col;
    }
    // Row 3 belongs to key b, whose slot must stay empty.
    EXPECT_EQ(term.text(3, 4, 12), std::string(12, ' ')) << "one file, one slot";
}

TEST(StartScreenOnEightColours, EachRegionHasItsColoursSetAndBrightTextIsBold) {
    ScratchDir dir;
    dir.write_driver();
    // xterm's own entry: eight colours, 64 pairs. White on black takes pair 0, which the
    // terminal must be told is light gray on black rather than its own default colours.
    PtyHarness term(sonikeys(dir,
                             {
    },
                             {{"TERM", "xterm"}}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    // These colours count in ANSI order, unlike the fg and bg used above: blue is 4 here and 1
    // there, red 1 and 4, brown 3 and 6.
    struct Case {
        const char *what;
        int row, col;
        int fg_ansi, bg_ansi;
    };
    // One cell stands for each region. Yellow, 14 above, becomes colour 3 plus bold here.
    const Case cases[] = {
        {"title line, white on black", 1,  1,  7, 0},
        {"right of the title line",    1,  70, 7, 0},
        {"key label, yellow on blue",  2,  1,  3, 4},
        {"key panel, white on red",    3,  52, 7, 1},
        {"key panel, cyan on black",   10, 42, 6, 0},
        {"status line, on brown",      25, 5,  7, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Cell cell = term.cell(c.row, c.col);
        EXPECT_EQ(cell.fg_ansi, c.fg_ansi);
        EXPECT_EQ(cell.bg_ansi, c.bg_ansi);
        // Bold is expected on blank cells too, such as row 1, column 70 and row 25, column 5.
        EXPECT_TRUE(cell.bold);
    }
}

} // namespace
} // namespace e2e
