/*
 * Runs the real program in a pseudo-terminal with different arguments and checks what it leaves on
 * the screen and which exit status the shell gets. Each run gets its own scratch directory, filled
 * before the program is launched. Where the program ends by itself, the test waits for the exit
 * first, so the screen it reads is final. Only the parameter error case brings up the board and
 * has to quit it by key.
 */
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string UseHelp = "Use the parameter ? for help.";
const std::string ValidParameters =
    "Valid parameters:  SONIKEYS [[/Ddir][/Cdir][/In][/Annn][/Bn] | [/? | ?]]";

// The driver file is present, so a listing here comes from the request and not from a failed
// start.
TEST(CommandLine, HelpRequestLeavesTheListingInTheShell) {
    for (const char *request : {"/?", "?", "h", "--help", "-h"}) {
        SCOPED_TRACE(request);
        ScratchDir dir;
        dir.write_driver();
        PtyHarness term(sonikeys(dir, {request}));
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_EQ(status->shell_status(), 0);
        EXPECT_FALSE(term.alt_screen());
        const auto listing = term.find(ValidParameters);
        const auto use_help = term.find(UseHelp);
        ASSERT_TRUE(listing) << term.dump();
        ASSERT_TRUE(use_help) << term.dump();
        EXPECT_LT(listing->row, use_help->row) << term.dump();
        // Each option line fills its row exactly: the next line stands on the next row.
        EXPECT_EQ(term.text(listing->row + 1, 1, 8), "   /Ddir") << term.dump();
        // Rows are counted from the heading, so one wrapped or extra blank line in between shifts
        // this row and fails the check.
        EXPECT_EQ(term.text(listing->row + 5, 1, 6), "   /Bn") << term.dump();
        EXPECT_EQ(term.row_text(listing->row + 6), "   /?  /H     Help Listing") << term.dump();
        // Only the Linux forms list the options that talk to a running board.
        const bool linux_form = request[0] == '-';
        // Comparing with linux_form checks both ways: "--help" and "-h" must show the line, while
        // "/?", "?" and "h" must not.
        EXPECT_EQ(term.find("   --send KEYS   play keys").has_value(), linux_form) << term.dump();
    }
}

TEST(CommandLine, VersionPrintsNameAndNumber) {
    ScratchDir dir;
    PtyHarness term(sonikeys(dir, {"--version"}));
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    EXPECT_EQ(term.row_text(1), "SONIKEYS 1.0.0");
    EXPECT_EQ(term.row_text(2), "");
    EXPECT_FALSE(term.left_fullscreen()) << "no board for the version";
}

TEST(CommandLine, ParameterErrorStopsTheReadingAndTheBoardStillRuns) {
    ScratchDir dir;
    dir.write_driver();
    // Bank 2 must exist: if /B2 were applied, its title would replace the auto-defined one checked
    // below.
    dir.write("SOUND.2", bank_file({"Drum kit", "", "KICK.VOC;Bass drum"}));
    PtyHarness term(sonikeys(dir, {"c:\\sb", "/B2"}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    // Reading stops at the bad argument: /B2 after it is not applied.
    EXPECT_EQ(term.row_text(1), "SOUND BANK # 0  --  Auto Defined");

    // Nothing is playing, so a single ESC quits.
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    // A run whose command line was not accepted leaves the shell the error and the hint.
    EXPECT_FALSE(term.alt_screen());
    EXPECT_EQ(term.row_text(1), "Parameter error: c:\\sb") << term.dump();
    EXPECT_EQ(term.row_text(3), UseHelp) << term.dump();
}

TEST(CommandLine, NoSoundDeviceEndsWith232) {
    ScratchDir dir;
    dir.write_driver();
    Launch launch = sonikeys_heard(dir, dir.path() / "heard.raw");
    // Set before the harness starts the program, replacing any device the fixture chose.
    launch.env["AUDIODEV"] = "sonikeys_no_such_device";
    PtyHarness term(launch);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    // An exit status keeps only the low eight bits: 1000 - 3 * 256 = 232.
    EXPECT_EQ(status->shell_status(), 232) << "1000 as a shell sees it";
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.screen_contains("Sound Blaster card doesn't seem to be present."))
        << term.dump();
    EXPECT_TRUE(term.screen_contains(UseHelp)) << term.dump();
}

} // namespace
} // namespace e2e
