/*
 * Calls control::ERROR with different codes and checks the exit code it ends the program with and
 * the text and colours it leaves on the screen. The calls go through TestSystem::run, which hands
 * back the exit code as an optional, so the test carries on after the program's end. The first
 * tests settle which codes write a report; the later ones look at the values, line breaks and
 * colours inside single reports. Each report gets a new TestSystem, so its text starts at row 1.
 */
#include "control/fatal_error.h"

#include "base/program_state.h"
#include "host/heap_arena.h"
#include "screen/text_console.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

using namespace screen;
using support::TestSystem;

TEST(FatalError, EachReportOpensWithItsLineAndEndsWithItsCode) {
    struct Case {
        std::uint16_t code;
        std::string first_line;
        // A shell sees the low eight bits: 1000 - 3 * 256 = 232.
        int exit_code_seen_by_shell;
    };
    // Codes 999 and 1 have no text of their own and get the general line with their number. Code
    // 1003 is tested separately, because its first line contains a path.
    const Case cases[] = {
        {1000, "Sound Blaster card doesn't seem to be present.",              232},
        {1001, "Port address doesn't seem to be correct.",                    233},
        {1002, "Interrupt doesn't seem to be correct.",                       234},
        {1004, "Can't deallocate memory correctly!",                          236},
        {1005, "There is not enough memory to allocate for CT-VOICE driver.", 237},
        {1006, "There is not enough memory to allocate for Sound file.",      238},
        {999,  "Runtime error 999",                                           231},
        {1,    "Runtime error 1",                                             1  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        TestSystem t;
        // Set beforehand so that the check below proves ERROR clears it.
        t.state.STOPSCREEN = true;
        const auto code = t.run([&] { control::ERROR(t.sys, c.code); });
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        EXPECT_EQ(*code & 0xFF, c.exit_code_seen_by_shell);
        EXPECT_FALSE(t.state.STOPSCREEN);
        // Reads one column more than the line has, so that text running on after it would be
        // noticed.
        EXPECT_EQ(t.text(1, 1, static_cast<int>(c.first_line.size()) + 1), c.first_line + " ");
        EXPECT_EQ(t.fg(1, 1), WHITE);
    }
}

TEST(FatalError, CodesWithoutAReportWriteNothing) {
    // The program still ends with the given code, although the screen and cursor stay untouched.
    for (const std::uint16_t code : {std::uint16_t{0}, std::uint16_t{1007}, std::uint16_t{65535}}) {
        SCOPED_TRACE(code);
        TestSystem t;
        EXPECT_EQ(t.run([&] { control::ERROR(t.sys, code); }), code);
        EXPECT_EQ(t.console.cursor_row(), 1);
        EXPECT_EQ(t.console.cursor_column(), 1);
    }
}

TEST(FatalError, MissingDriverNamesTheFullPathInYellow) {
    TestSystem t;
    t.state.CTVOICEDIRECTORY = "c:\\sb\\drv\\";
    t.run([&] { control::ERROR(t.sys, 1003); });
    const std::string message = "CT-VOICE.DRV is not located in implied directory ";
    // The directory and the file name are joined as they are, so the directory has to end in its
    // own separator. The message is 49 characters long, which puts the start of the path at column
    // 50.
    const std::string path = "c:\\sb\\drv\\CT-VOICE.DRV";
    EXPECT_EQ(t.text(1, 1, 72), message + path + " ");
    EXPECT_EQ(t.fg(1, 1), WHITE);
    EXPECT_EQ(t.fg(static_cast<int>(message.size()) + 1, 1), YELLOW);
    EXPECT_EQ(t.console.cursor_row(), 2);
}

TEST(FatalError, MemoryReportsGiveTheLargestBlockAsABareNumber) {
    TestSystem t(5000);
    // Taking 1000 of 5000 leaves one free block of 4000, the number the report must show.
    t.heap.allocate(1000);
    t.run([&] { control::ERROR(t.sys, 1005); });
    EXPECT_EQ(t.text(1, 2, 5), "4000 ");
}

TEST(FatalError, PortReportWrapsItsLongLineKeepingEachPieceColour) {
    TestSystem t;
    t.run([&] { control::ERROR(t.sys, 1001); });
    EXPECT_EQ(t.text(1, 5, 36), "  try running Sonikeys.EXE again ]  ");
    EXPECT_EQ(t.fg(1, 3), LIGHTRED);
    EXPECT_EQ(t.fg(1, 4), GREEN);
    // Line 8 is 118 characters: it runs over onto the next screen row.
    const std::string first = "[ Try changing the address using the parameter ";
    EXPECT_EQ(t.text(1, 8, static_cast<int>(first.size())), first);
    EXPECT_EQ(t.text(48, 8, 5), "/Annn");
    EXPECT_EQ(t.fg(48, 8), BROWN);
    EXPECT_EQ(t.fg(53, 8), GREEN);
    // "$nnn" starts at character 85 of the line: column 5 of the wrapped row.
    EXPECT_EQ(t.text(5, 9, 4), "$nnn");
    EXPECT_EQ(t.fg(5, 9), BROWN);
    EXPECT_EQ(t.text(32, 9, 3), "nnn");
    EXPECT_EQ(t.text(35, 9, 5), ", or ");
    // The wrapped line used rows 8 and 9, so the report's next line moves down to row 10.
    const std::string specify = "  specify another CT-VOICE.DRV in another directory using the ";
    EXPECT_EQ(t.text(1, 10, static_cast<int>(specify.size()) + 1), specify + " ");
    EXPECT_EQ(t.text(1, 11, 26), "  parameter /Cdirectory ] ");
    EXPECT_EQ(t.fg(13, 11), BROWN);
}

TEST(FatalError, InterruptReportDiffersInItsOwnLines) {
    TestSystem t;
    t.run([&] { control::ERROR(t.sys, 1002); });
    EXPECT_EQ(t.text(1, 5, 37), "  try running Sonikeys.EXE again. ]  ");
    EXPECT_EQ(t.text(1, 7, 62), "Your CT-VOICE.DRV may be set to another interrupt or corrupt. ");
    EXPECT_EQ(t.text(1, 8, 53), "[ Try changing the interrupt using the parameter /In,");
    EXPECT_EQ(t.fg(50, 8), BROWN);
    // The line before fits on its row here, so this one follows on row 9, one row higher than in
    // the port report.
    EXPECT_EQ(t.text(1, 9, 10), "  specify ");
}
