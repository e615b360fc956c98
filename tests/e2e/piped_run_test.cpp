#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(PipedRun, PlaysTheKeyFromStandardInputAndEndsOnceItHasFinished) {
    ScratchDir dir;
    dir.write_driver();
    constexpr double Seconds = 0.5;
    dir.write("BEEP.VOC", square_wave_voc(Seconds));
    const auto capture = dir.path() / "heard.raw";

    const PipedRun run = run_piped(sonikeys_heard(dir, capture), "a", 30s);
    ASSERT_TRUE(run.status) << "still running after its input ended";
    EXPECT_EQ(run.status->shell_status(), 0) << run.err;
    // No terminal controls where no terminal is: no escape sequences, no bell.
    EXPECT_EQ(run.out.find_first_of("\x1b\a"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find_first_of("\x1b\a"), std::string::npos) << run.err;
    // The sound was heard to its end, not cut off when the input ended.
    EXPECT_GE(loud_frames(capture), static_cast<std::size_t>(0.8 * Seconds * CaptureRateHz));
}

// `ssh host sonikeys` without -t, cron, a pipe: no terminal at all. The board says in one
// line where its keys come from, and a sound that repeats without end when the input ends
// ends its round as Enter would end it, so that the board ends too.
TEST(PipedRun, SaysItReadsStandardInputAndEndsAnEndlessRepeatAtItsEnd) {
    ScratchDir dir;
    dir.write_driver();
    dir.write("LOOP.VOC", endless_square_wave_voc(0.2));
    const auto capture = dir.path() / "heard.raw";

    const PipedRun run = run_piped(sonikeys_heard(dir, capture), "a", 30s);
    ASSERT_TRUE(run.status) << "the endless sound kept the board running after its input";
    EXPECT_EQ(run.status->shell_status(), 0) << run.err;
    EXPECT_EQ(run.err, NoTerminalNote);
    EXPECT_GT(loud_frames(capture), 0u);

    // The help listing reads no keys, and says nothing of them.
    const PipedRun help = run_piped(sonikeys(dir, {"/?"}), "", 30s);
    ASSERT_TRUE(help.status);
    EXPECT_EQ(help.status->shell_status(), 0);
    EXPECT_EQ(help.err, "");
}

} // namespace
} // namespace e2e
