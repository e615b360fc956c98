/*
 * Drives whole program runs against a simulated machine and checks the exit code, the screen, the
 * driver's call list and the program state they leave. Files, heap size, driver answers and keys
 * have to be in place before the run starts, because it is one blocking call; anything needed in
 * the middle of it comes from the keyboard's idle callback. The simulated system outlives the run,
 * which is what lets the checks read it afterwards.
 */
#include "control/startup.h"

#include "base/program_state.h"
#include "host/exit_chain.h"
#include "support/test_system.h"
#include "temp_directory.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

using support::CurrentDirectoryGuard;
using support::TempDirectory;
using support::TestSystem;

namespace {

// Member order matters: in_dir is built from dir.path(), and destruction goes in reverse, so the
// system goes first and the directory last. The system sits behind a pointer so that a test can
// swap in a fresh one for each case.
struct StartUp : ::testing::Test {
    TempDirectory dir;
    CurrentDirectoryGuard in_dir{dir.path()};
    std::unique_ptr<TestSystem> t = std::make_unique<TestSystem>(65536);

    std::optional<int> run(std::vector<std::string> args = {}) {
        return t->run([&] { control::run_program(t->sys, args); });
    }
    // A prefix match: rfind with position 0 can only succeed at column one. Rows count from 1,
    // which leaves 0 free to mean that no row starts with the text.
    int row_of(const std::string &text) const {
        for (int row = 1; row <= 25; ++row)
            if (t->console.row_text(row).rfind(text, 0) == 0)
                return row;
        return 0;
    }
};

} // namespace

TEST_F(StartUp, EscapeEndsANormalRunWithAClearedScreenAndTheDriverLetGo) {
    dir.write_file("CT-VOICE.DRV", "drv");
    t->keyboard.push(27);
    // The result is an optional, so an empty one also fails this comparison.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(t->driver.functions(), (std::vector<int>{3, 5, 9}));
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(t->console.row_text(row), std::string(80, ' '));
        EXPECT_EQ(t->console.cell(1, row).attr, screen::LIGHTCYAN);
    }
    EXPECT_EQ(t->console.cursor_row(), 2);
    EXPECT_EQ(t->console.TEXTATTR, screen::WHITE);
}

TEST_F(StartUp, TheFirstScreenShowsTheAutoDefinedBank) {
    dir.write_file("CT-VOICE.DRV", "drv");
    dir.write_file("BOOM.VOC", "x");
    // The board has to be checked while the program waits for a key, since Escape leaves the
    // screen blank.
    t->keyboard.on_idle = [&] {
        // Arguments are column, row and length; the heading is exactly 32 characters long.
        EXPECT_EQ(t->text(1, 1, 32), "SOUND BANK # 0  --  Auto Defined");
        EXPECT_EQ(t->text(1, 2, 12), "a: BOOM.VOC ");
        EXPECT_EQ(t->bg(1, 25), screen::BROWN);
        EXPECT_EQ(t->bg(40, 2), screen::RED);
        EXPECT_EQ(t->state.SOUNDNUMBER, 'a');
        EXPECT_EQ(t->state.LASTSOUND, base::NoKey);
        EXPECT_TRUE(t->state.SCREEN);
        t->keyboard.on_idle = nullptr;
        t->keyboard.push(27);
    };
    EXPECT_EQ(run(), 0);
}

TEST_F(StartUp, TheHelpListingEndsTheRunBeforeTheDriverIsLoaded) {
    EXPECT_EQ(run({"/?"}), 0);
    EXPECT_TRUE(t->driver.calls.empty());
    const int row = row_of("Use the parameter ? for help.");
    // Stops here when the line is missing, as the next check would otherwise ask for row -1.
    ASSERT_NE(row, 0);
    EXPECT_EQ(t->console.row_text(row - 1), std::string(80, ' '));
    EXPECT_EQ(row_of("SONIKEYS.EXE  III"), 1);
}

TEST_F(StartUp, FatalReportsKeepTheScreenAndLetGoOfTheDriverOnlyWhenItWasInitialised) {
    struct Case {
        const char *what;
        bool driver_file;
        std::uint16_t card_answer;
        int exit_code;
        std::vector<int> driver_calls;
    };
    // Function 9 is expected only after a start that got through; a card answer of 1 or 2 ends the
    // run after 3 and 5.
    const Case cases[] = {
        {"no driver file", false, 0, 1003, {}    },
        {"no card",        true,  1, 1000, {3, 5}},
        {"wrong port",     true,  2, 1001, {3, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new system drops the previous case's screen and driver calls, but the directory is
        // shared, so the driver file is removed as well. Removing a file that isn't there is no
        // error.
        t = std::make_unique<TestSystem>(65536);
        std::filesystem::remove(dir.path() / "CT-VOICE.DRV");
        if (c.driver_file)
            dir.write_file("CT-VOICE.DRV", "drv");
        t->driver.results[3] = c.card_answer;
        EXPECT_EQ(run(), c.exit_code);
        EXPECT_EQ(t->driver.functions(), c.driver_calls);
        EXPECT_NE(row_of("Use the parameter ? for help."), 0);
        EXPECT_EQ(row_of("SONIKEYS.EXE  III"), 1);
    }
}

TEST_F(StartUp, ASmallBufferIsWarnedOfAndTheAnsweringKeyIsTheFirstKeyHandled) {
    struct Case {
        std::size_t buffer_bytes;
        const char *warning;
    };
    // Sizes are cut to whole K: 10239 / 1024 gives 9 and 1023 gives 0. At 10240, exactly 10K, no
    // warning is due.
    const Case cases[] = {
        {10239, "WARNING!  The sound buffer is only 9K in size."},
        {1023,  "WARNING!  The sound buffer is only 0K in size."},
        {10240, nullptr                                         },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buffer_bytes);
        const std::string driver = "drv";
        // The driver file takes its 3 bytes from the same heap, so 10242 bytes leave a buffer of
        // 10239.
        t = std::make_unique<TestSystem>(c.buffer_bytes + driver.size());
        dir.write_file("CT-VOICE.DRV", driver);
        bool warned = false;
        bool quit = false;
        // The first wait is the warning's, where there is one; then ESC quits the key loop,
        // which no warning may be waiting in.
        t->keyboard.on_idle = [&] {
            // With no warning expected, the first wait goes straight to the second branch.
            if (c.warning != nullptr && !warned) {
                warned = true;
                EXPECT_EQ(row_of(c.warning), 3);
                t->keyboard.push(base::EscapeKey);
            } else if (!quit) {
                quit = true;
                EXPECT_EQ(row_of("WARNING!"), 0);
                t->keyboard.push(base::EscapeKey);
            }
        };
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(t->state.MAXSOUNDSIZE, static_cast<std::int32_t>(c.buffer_bytes));
        EXPECT_EQ(warned, c.warning != nullptr);
        EXPECT_EQ(t->driver.count(9), 1u);
    }
}

TEST_F(StartUp, TheSoundBufferIsTakenWholeAndZeroed) {
    dir.write_file("CT-VOICE.DRV", "drv");
    t->keyboard.push(27);
    run();
    // 65536 less the 3 bytes of "drv". The scan below uses this size as its bound, so a wrong one
    // ends the test.
    ASSERT_EQ(t->state.MAXSOUNDSIZE, 65536 - 3);
    EXPECT_EQ(t->heap.largest_free_block(), 0u);
    const std::byte *buffer = t->state.SOUND;
    EXPECT_TRUE(std::all_of(buffer, buffer + t->state.MAXSOUNDSIZE,
                            [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(StartUp, AfterAParameterErrorTheRunGoesOnAndEndsAsAnUnsuccessfulOne) {
    dir.write_file("CT-VOICE.DRV", "drv");
    t->keyboard.push(27);
    EXPECT_EQ(run({"c:\\sb", "/I5"}), 0);
    // The 5 from /I5 is not what ends up here.
    EXPECT_EQ(t->state.SBINTER, 7);
    EXPECT_EQ(t->driver.count(9), 1u);
    // The board stays on the screen: the closing lines go to the window last drawn in.
    EXPECT_EQ(t->bg(40, 2), screen::RED);
}

TEST(ExitProcedure, RunsOnceAndHandsTheChainBackToTheOneBeforeIt) {
    TestSystem t;
    int older_runs = 0;
    t.exit.exit_proc = [&] { ++older_runs; };
    t.state.STOPSCREEN = true;
    EXPECT_EQ(t.run([&] {
        // Save the older handler before replacing it; the other way round, OLDEXITPROC would hold
        // the new handler and the older one would be lost.
        t.state.OLDEXITPROC = t.exit.exit_proc;
        t.exit.exit_proc = [&] { control::CUSTOMEXIT(t.sys, true); };
        t.exit.halt(5);
    }),
              5);
    EXPECT_EQ(older_runs, 1);
    EXPECT_EQ(t.driver.count(9), 1u);
}
