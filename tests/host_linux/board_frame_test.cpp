/*
 * Checks how the 25-row text console is turned into the frame a terminal shows. The terminal's
 * size picks a form, and board_frame then copies cells and cursor from the console in that form.
 * With 25 rows the frame matches the console; with 24 the title line gives up its row and shares
 * the bottom one with the status line. Console positions count from 1 and frame positions from 0,
 * so the expected numbers differ by at least one.
 */
#include "host/linux/board_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::BoardForm;

std::string frame_row(const host::BoardFrame &frame, int row) {
    std::string text;
    for (int column = 0; column < screen::Columns; ++column)
        text.push_back(static_cast<char>(frame.at(row, column).ch));
    return text;
}

// The title and status lines as MESSAGE leaves them.
void write_line(screen::TextConsole &console, int row, int last_column, std::uint8_t background,
                const std::string &text) {
    // A window one row high keeps CLRSCR to this line, which it fills with the background just
    // set, up to last_column.
    console.WINDOW(1, row, last_column, row);
    console.TEXTBACKGROUND(background);
    console.TEXTCOLOR(15);
    console.CLRSCR();
    console.write(text);
}

TEST(BoardFrame, FormFollowsTheTerminalsSize) {
    struct SizeCase {
        int rows;
        int columns;
        BoardForm form;
    };
    // Extra width does not make up for a missing row: 24 rows are one short even with 200 columns,
    // and 79 columns are too few even with 25 rows.
    const std::vector<SizeCase> cases = {
        {25,    80,    BoardForm::Whole      },
        {65535, 65535, BoardForm::Whole      },
        {24,    80,    BoardForm::OneRowShort},
        {24,    200,   BoardForm::OneRowShort},
        {23,    80,    BoardForm::TooSmall   },
        {25,    79,    BoardForm::TooSmall   },
        {1,     1,     BoardForm::TooSmall   },
    };
    for (const SizeCase &size : cases) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        EXPECT_EQ(host::board_form(size.rows, size.columns), size.form);
    }
}

TEST(BoardFrame, OneRowShortTheStatusLineCarriesTheTitleAtItsRightEnd) {
    const std::string title = "SOUND BANK # 1  --  Drums";
    struct LineCase {
        const char *what;
        std::string status;
        std::string bottom_row; // trailing blanks dropped
    };
    // The title is 25 characters long. An empty status leaves 55 blanks before it, and the
    // 28-character notice leaves 27. A notice of 54 still has one blank before the title; at 55
    // the two would touch, so the title is left out.
    const std::vector<LineCase> cases = {
        {"no notice",                     "",                                 std::string(80 - title.size(), ' ') + title},
        {                                           "a notice", "Playing sound [KICK.VOC] ...",
         "Playing sound [KICK.VOC] ..." + std::string(80 - 28 - title.size(),                  ' ') + title            },
        { "a notice up to one blank before the title",                           std::string(80 - title.size() - 1,                                   'x'),
         std::string(80 - title.size() - 1,                                                          'x') + " " + title},
        {   "a notice that would meet the title wins",                           std::string(80 - title.size(),                                       'x'),
         std::string(80 - title.size(),                                                                            'x')},
    };
    for (const LineCase &line : cases) {
        SCOPED_TRACE(line.what);
        screen::TextConsole console;
        write_line(console, 1, 60, screen::BLACK, title);
        // GOTOXY counts from the window's corner, so its row 1 is console row 2 and frame row 0,
        // and its row 23 is console row 24 and frame row 22.
        console.WINDOW(1, 2, 80, 24);
        console.TEXTBACKGROUND(screen::BLUE);
        console.CLRSCR();
        console.GOTOXY(1, 1);
        console.write("a: KICK.VOC");
        console.GOTOXY(1, 23);
        console.write("w:");
        write_line(console, 25, 80, screen::BROWN, line.status);

        const host::BoardFrame frame = host::board_frame(console, BoardForm::OneRowShort);
        ASSERT_EQ(frame.rows, 24);
        EXPECT_EQ(frame_row(frame, 0).substr(0, 11), "a: KICK.VOC");
        EXPECT_EQ(frame_row(frame, 22).substr(0, 2), "w:");
        std::string bottom = frame_row(frame, 23);
        // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased.
        bottom.erase(bottom.find_last_not_of(' ') + 1);
        EXPECT_EQ(bottom, line.bottom_row);
        EXPECT_EQ(screen::background_of(frame.at(23, 0).attr), screen::BROWN);
        const bool title_shown = line.bottom_row.ends_with(title);
        // The last column tells whose colours won: black comes with the title, brown with the
        // status line. Column 0 is brown in each case, as the title never reaches that far left.
        EXPECT_EQ(screen::background_of(frame.at(23, 79).attr),
                  title_shown ? screen::BLACK : screen::BROWN);
        // MESSAGE leaves the cursor after its text: after the status notice here.
        EXPECT_EQ(frame.cursor_row, 23);
        EXPECT_EQ(frame.cursor_column, static_cast<int>(line.status.size()));
    }
}

TEST(BoardFrame, TheCursorOnTheTitleLineStandsInTheTitlesPlace) {
    screen::TextConsole console;
    write_line(console, 1, 60, screen::BLACK, "RECORDING MACRO ...");
    const host::BoardFrame frame = host::board_frame(console, BoardForm::OneRowShort);
    EXPECT_EQ(frame.cursor_row, 23);
    // The title has 19 characters and fills columns 61 to 79. The place after it would be column
    // 80, outside the frame, so the cursor is held at 79.
    EXPECT_EQ(frame.cursor_column, 79) << "just after the title's last letter, at the margin";
}

// One row short, the list's rows move up by one under the missing title line, and the cursor
// with them; on the title or status line it stands on the bottom row.
TEST(BoardFrame, OneRowShortTheCursorMovesWithItsRow) {
    struct CursorCase {
        int console_row; // from 1
        int frame_row;   // from 0
    };
    // Rows 2 to 24 lose two: one for counting from 0 and one for the missing title row, so 18
    // becomes 16. Row 25 loses just the first, as the frame's row 23 is the status line. Rows 24
    // and 25 therefore stay apart.
    const std::vector<CursorCase> cases = {
        {2,  0 },
        {3,  1 },
        {18, 16},
        {24, 22},
        {25, 23},
    };
    for (const CursorCase &c : cases) {
        SCOPED_TRACE(c.console_row);
        screen::TextConsole console;
        console.GOTOXY(5, c.console_row);
        const host::BoardFrame frame = host::board_frame(console, BoardForm::OneRowShort);
        EXPECT_EQ(frame.cursor_row, c.frame_row);
        EXPECT_EQ(frame.cursor_column, 4);
    }
}

TEST(BoardFrame, WholeTheCellsAndTheCursorAreTheConsoles) {
    screen::TextConsole console;
    console.GOTOXY(79, 25); // the last cell would scroll the screen
    console.write("z");
    console.GOTOXY(3, 7);
    const host::BoardFrame frame = host::board_frame(console, BoardForm::Whole);
    ASSERT_EQ(frame.rows, 25);
    EXPECT_EQ(frame.at(24, 78).ch, 'z');
    EXPECT_EQ(frame.cursor_row, 6);
    EXPECT_EQ(frame.cursor_column, 2);
}

} // namespace
