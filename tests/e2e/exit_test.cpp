/*
 * Runs the program to each of its ends and checks what the shell and the user are left with: the
 * exit status, the screen in use, the cursor and any message. A test prepares a scratch directory,
 * with or without the driver file, starts the program on a pty and waits for the board or for a
 * message before it acts. Text that is still on display is read from the parsed screen; what has
 * since been wiped is sought in the raw output, which keeps everything.
 */
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace e2e {
namespace {

// Relies on row_text dropping trailing blanks, so a row of spaces counts as empty. Colours are not
// looked at; a caller that cares checks the backgrounds itself.
bool screen_is_blank(const PtyHarness &term) {
    for (int row = 1; row <= term.rows(); ++row) {
        if (!term.row_text(row).empty()) {
            return false;
        }
    }
    return true;
}

TEST(Exit, EscEndsWithCodeZeroAndLeavesAClearedScreen) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();

    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_TRUE(screen_is_blank(term)) << term.dump();
    // A screen without text could still be painted in the board's blue, so the background of each
    // cell must be back to 0, black.
    for (int row = 1; row <= term.rows(); ++row) {
        for (int col = 1; col <= term.cols(); ++col) {
            ASSERT_EQ(term.cell(row, col).bg, 0) << "row " << row << " col " << col;
        }
    }
}

TEST(Exit, NormalEndLeavesTheCursorOnTheSecondRow) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.press(Key::Esc);
    ASSERT_TRUE(term.wait_exit()) << term.dump();
    // The screen is cleared with the cursor at the top, then a line end follows.
    EXPECT_EQ(term.cursor().row, 2);
    EXPECT_EQ(term.cursor().col, 1);
}

TEST(Exit, MissingDriverEndsWith1003AndLeavesTheReport) {
    ScratchDir dir;
    PtyHarness term(sonikeys(dir));
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    // A shell sees only the low eight bits of an exit code: 1003 - 3 * 256 = 235.
    EXPECT_EQ(status->shell_status(), 235) << "1003 as a shell sees it";
    EXPECT_FALSE(term.alt_screen());

    const std::string message = "CT-VOICE.DRV is not located in implied directory ";
    const auto at = term.find(message);
    ASSERT_TRUE(at) << term.dump();
    // The path runs on after the message, wrapping at column 80 if it must.
    std::string path =
        term.text(at->row, at->col + static_cast<int>(message.size()), 2 * term.cols());
    // The text read runs on past the path into blanks, so it is cut at the first space; without
    // one, the whole text is kept.
    path.erase(path.find(' ') == std::string::npos ? path.size() : path.find(' '));
    EXPECT_NE(path.find(dir.path().filename().string()), std::string::npos) << path;
    // This check must be fatal: with fewer than 12 characters the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(path.size(), 12u) << path;
    EXPECT_EQ(path.substr(path.size() - 12), "CT-VOICE.DRV") << path;
    EXPECT_EQ(term.cell(at->row, at->col).fg, 15) << "the message in white";
    // Counted from 0 so that division gives the rows to go down and the remainder the column. The
    // message is 49 characters long: begun in column 1, it puts the path at 49, the same row and
    // column 50; begun in column 40, at 88, the next row and column 9.
    const int path_start = at->col - 1 + static_cast<int>(message.size()); // from column 1
    EXPECT_EQ(term.cell(at->row + path_start / term.cols(), path_start % term.cols() + 1).fg, 14)
        << "the path in yellow";
    EXPECT_TRUE(term.screen_contains("Use the parameter ? for help.")) << term.dump();
}

// A memory setting that cannot be read is refused with a message, before the screen is taken,
// rather than falling back to the default in silence.
TEST(Exit, AMemorySettingThatIsNotAByteCountIsRefused) {
    ScratchDir dir;
    dir.write_driver();
    // The cases sit on the edges of the rule: -0 has a value in range but carries a sign, 1e6 and
    // 0x100000 start with digits that a lenient reader would take as 1 and 0, and the last is one
    // above the largest value allowed.
    for (const char *setting : {"abc", "-5", "-0", "1e6", "0x100000", "2147483648"}) {
        SCOPED_TRACE(setting);
        PtyHarness term(sonikeys(dir,
                                 {
        },
                                 {{"SONIKEYS_MEMORY", setting}}));
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_EQ(status->shell_status(), 1);
        EXPECT_NE(term.output().find("SONIKEYS_MEMORY must be a number of bytes from 0 to "
                                     "2147483647, not \"" +
                                     std::string(setting) + "\"."),
                  std::string::npos)
            << term.output();
        EXPECT_FALSE(term.alt_screen());
    }
}

// The warning gives whole K: 9000 / 1024 is 8.79, shown as 8K.
TEST(Exit, SmallSoundBufferWarnsAndWaitsForAKey) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir,
                             {
    },
                             {{"SONIKEYS_MEMORY", "9000"}}));
    const std::string warning = "WARNING!  The sound buffer is only 8K in size.";
    ASSERT_TRUE(term.wait_for_text(warning)) << term.dump();
    const auto at = term.find(warning);
    EXPECT_EQ(term.cell(at->row, at->col).fg, 15);
    EXPECT_EQ(term.cell(at->row, at->col).bg, 0);

    // The program must hold here; give it a moment to go wrong.
    EXPECT_FALSE(wait_for_board(term, 500ms)) << term.dump();
    EXPECT_TRUE(term.screen_contains(warning));

    term.send("z"); // a key that does nothing on the board
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    EXPECT_FALSE(term.exited());
}

TEST(Exit, EscAnsweringTheWarningDrawsTheBoardThenEnds) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir,
                             {
    },
                             {{"SONIKEYS_MEMORY", "9000"}}));
    ASSERT_TRUE(term.wait_for_text("WARNING!  The sound buffer is only 8K in size."))
        << term.dump();
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    // The board is gone from the screen by the time the program has ended, so its label is sought
    // in the raw output.
    EXPECT_NE(term.output().find("Auto Defined"), std::string::npos) << "the board was drawn";
}

TEST(Exit, SigtermRestoresTheTerminal) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    // Marks where the output stood before the signal, so that only bytes sent in answer to it are
    // searched.
    const auto before = term.output().size();

    term.signal(SIGTERM);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << "the program must end on SIGTERM";
    const std::string after = term.output().substr(before);
    // Terminal types differ in which of these three modes they use for the alternate screen, so
    // leaving by any one of them will do.
    const bool left = after.find("\x1b[?1049l") != std::string::npos ||
                      after.find("\x1b[?1047l") != std::string::npos ||
                      after.find("\x1b[?47l") != std::string::npos;
    EXPECT_TRUE(left) << "no sequence leaving the alternate screen after SIGTERM";
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.cursor_visible());
}

} // namespace
} // namespace e2e
