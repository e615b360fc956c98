/*
 * Draws the parts of the board's screen on a test console and checks text and colours cell by
 * cell, with columns and rows counted from 1. MESSAGE writes the title on row 1 or the status on
 * row 25, SHOWINFORMATION draws the key panel on the right, and LISTFILES draws the title and the
 * file table from the program state. The SCREEN flag decides whether the list stands beside the
 * panel or covers it.
 */
#include "screen/screen_layout.h"

#include "base/program_state.h"
#include "screen/text_console.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

using namespace screen;
using support::TestSystem;

namespace {

struct Layout : ::testing::Test {
    TestSystem t;
    base::ProgramState &st = t.state;

    // Fills the ends of both columns of the table: entries 1 and 23 land on rows 2 and 24 of the
    // lower-case column, 24 and 46 on the same rows of the upper-case one.
    void fill_table() {
        st.SOUNDBANK = 2;
        st.SOUNDBANKNAME = "Drum kit";
        st.FILENAME[1] = "KICK.VOC";
        st.SOUNDNAME[1] = "Bass drum";
        st.FILENAME[23] = "LAST.VOC";
        st.FILENAME[24] = "UPPER.VOC";
        st.SOUNDNAME[24] = "Upper first";
        st.FILENAME[46] = "W.VOC";
        st.SOUNDNAME[46] = std::string(30, 'd');
    }
};

} // namespace

TEST_F(Layout, MessageWritesTitleAndStatusLinesInTheirColours) {
    MESSAGE(t.sys.console, TitleLine, "hello", false);
    EXPECT_EQ(t.text(1, 1, 6), "hello ");
    EXPECT_EQ(t.fg(1, 1), WHITE);
    EXPECT_EQ(t.bg(60, 1), BLACK);
    EXPECT_EQ(t.console.cell(61, 1).ch, ' '); // beyond the title line nothing is drawn

    MESSAGE(t.sys.console, StatusLine, "busy", true);
    EXPECT_EQ(t.text(1, 25, 4), "busy");
    EXPECT_EQ(t.bg(80, 25), BROWN);
    EXPECT_TRUE(t.blink(1, 25));

    // An empty text still repaints the line, which is how a message is cleared without losing the
    // line's colour.
    MESSAGE(t.sys.console, StatusLine, "", false);
    EXPECT_EQ(t.text(1, 25, 4), "    ");
    EXPECT_EQ(t.bg(1, 25), BROWN);
}

TEST_F(Layout, MessageOfAnotherKindDrawsNothingButSetsTheColour) {
    t.console.TEXTBACKGROUND(RED);
    const auto before = t.console.row_text(1);
    MESSAGE(t.sys.console, 3, "nothing", true);
    EXPECT_EQ(t.console.row_text(1), before);
    // White text and blinking are set, but the red background from before stays: 0x80, 0x40 and 15
    // make 0xCF.
    EXPECT_EQ(t.console.TEXTATTR, 0x80 | 0x40 | WHITE);
}

TEST_F(Layout, KeyPanelHasItsBoxesAndLines) {
    SHOWINFORMATION(t.sys.console);
    EXPECT_EQ(t.text(40, 3, 31), "            SONIKEYS.EXE   III ");
    EXPECT_EQ(t.bg(40, 2), RED);
    EXPECT_EQ(t.bg(80, 7), RED);
    EXPECT_EQ(t.fg(52, 3), WHITE);
    EXPECT_EQ(t.bg(40, 8), BLACK);
    EXPECT_EQ(t.bg(80, 18), BLACK);
    const std::pair<int, std::string> lines[] = {
        {9,  "  A-W    Plays appropriate sound file"  },
        {10, "  a-w    Plays appropriate sound file"  },
        {12, "  F1-F10 Switch to different sound bank"},
        {14, "  TAB    Toggle wide/narrow display"    },
        {15, "  ALT-H  Help screen"                   },
        {17, "  ESC    Exits program"                 },
    };
    for (const auto &[row, text] : lines) {
        SCOPED_TRACE(text);
        EXPECT_EQ(t.text(40, row, static_cast<int>(text.size())), text);
        // Column 42 holds the first visible character, since each text starts at 40 with two
        // spaces.
        EXPECT_EQ(t.fg(42, row), LIGHTCYAN);
    }
    EXPECT_EQ(t.console.cursor_row(), 18); // the last line end does not scroll the box
}

TEST_F(Layout, NarrowDisplayListsFileNamesBesideThePanel) {
    fill_table();
    // In narrow mode the table shows FILENAME entries, with labels at columns 1 and 21 and names
    // three columns further on.
    st.SCREEN = true;
    LISTFILES(t.sys);
    EXPECT_EQ(t.text(1, 1, 25), "SOUND BANK # 2  --  Drum ");
    EXPECT_EQ(t.text(1, 2, 2), "a:");
    EXPECT_EQ(t.text(21, 2, 2), "A:");
    EXPECT_EQ(t.text(1, 24, 2), "w:");
    EXPECT_EQ(t.text(21, 24, 2), "W:");
    EXPECT_EQ(t.fg(1, 2), YELLOW);
    EXPECT_EQ(t.bg(1, 2), BLUE);
    EXPECT_EQ(t.text(4, 2, 8), "KICK.VOC");
    EXPECT_EQ(t.fg(4, 2), WHITE);
    EXPECT_EQ(t.text(4, 24, 8), "LAST.VOC");
    EXPECT_EQ(t.text(24, 2, 9), "UPPER.VOC");
    EXPECT_EQ(t.text(24, 24, 5), "W.VOC");
    EXPECT_EQ(t.bg(39, 12), BLUE);
    EXPECT_EQ(t.bg(40, 2), RED);   // key panel drawn
    EXPECT_EQ(t.bg(40, 19), BLUE); // and the region below it
    EXPECT_EQ(t.bg(80, 24), BLUE);
    EXPECT_EQ(t.console.TEXTATTR, 0x1F);
}

TEST_F(Layout, WideDisplayListsDescriptionsAcrossTheWidth) {
    fill_table();
    st.SCREEN = false;
    // The panel is drawn first so that the wide list has something to cover; without it the last
    // two checks would prove nothing.
    SHOWINFORMATION(t.sys.console);
    LISTFILES(t.sys);
    EXPECT_EQ(t.text(1, 2, 12), "a: Bass drum");
    EXPECT_EQ(t.text(41, 2, 2), "A:");
    EXPECT_EQ(t.text(44, 2, 11), "Upper first");
    // The 31st character is a space, so a description of 30 characters is shown whole.
    EXPECT_EQ(t.text(44, 24, 31), std::string(30, 'd') + " ");
    EXPECT_EQ(t.bg(60, 5), BLUE);                       // the panel is covered
    EXPECT_EQ(t.text(52, 3, 10), std::string(10, ' ')); // no trace of the panel heading
}

TEST_F(Layout, EmptyTableStillShowsEveryLabelAndTheTitle) {
    st.SCREEN = true;
    LISTFILES(t.sys);
    EXPECT_EQ(t.text(1, 1, 20), "SOUND BANK # 0  --  ");
    for (int row = 2; row <= 24; ++row) {
        SCOPED_TRACE(row);
        // Row 2 gives a, and row 24 gives a + 22, which is w.
        const std::string label{static_cast<char>('a' + row - 2), ':', ' '};
        EXPECT_EQ(t.text(1, row, 3), label);
        EXPECT_EQ(t.text(4, row, 12), std::string(12, ' '));
    }
}
