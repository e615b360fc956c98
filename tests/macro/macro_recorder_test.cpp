/*
 * Drives the macro recorder through a simulated system whose clock, keyboard and console the tests
 * control. Two table tests pin the time arithmetic; the others share a fixture that runs in a
 * temporary directory. RECORDMACRO starts a recording when MACRORECORD is set and closes one when
 * it is clear, so the flag has to be right before the call. In between, record_macro_key files
 * each key with the time since STARTTIMER, until the eighth key or end_recording finishes the
 * macro. Results are then read from the ProgramState tables, the macro book, the screen rows and
 * SONIKEYS.MAC.
 */
#include "macro/long_timer.h"
#include "macro/macro_file.h"
#include "macro/macro_recorder.h"

#include "base/program_state.h"
#include "host/clock.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"
#include "support/test_system.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using macro::FullLengthEntry;
using support::TempDirectory;
using support::TestSystem;

TEST(LongTimer, CountsHundredthsSinceMidnight) {
    struct Case {
        int hour, minute, second, sec100;
        std::int32_t cs;
    };
    // The count is ((hour * 60 + minute) * 60 + second) * 100 + sec100: 10:30 is 630 minutes,
    // 37800 seconds, 3780000. The last row is the largest value, one less than the 8640000
    // hundredths of a day.
    const Case cases[] = {
        {0,  0,  0,  0,  0      },
        {0,  0,  0,  1,  1      },
        {0,  1,  0,  0,  6000   },
        {1,  0,  0,  0,  360000 },
        {10, 30, 0,  0,  3780000},
        {23, 59, 59, 99, 8639999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cs);
        TestSystem t;
        t.clock.set(c.hour, c.minute, c.second, c.sec100);
        EXPECT_EQ(macro::LONGTIMER(t.sys.clock), c.cs);
    }
}

TEST(ElapsedTime, StaysNonNegativePastMidnight) {
    struct Case {
        std::int32_t start, now, elapsed;
    };
    // A reading below the start means midnight has passed, and a day is added: 25 - 8639950 +
    // 8640000 = 75. Equal readings have to give 0 and not a whole day.
    const Case cases[] = {
        {100,     250,     150    },
        {100,     100,     0      },
        {8639950, 25,      75     },
        {8639999, 0,       1      },
        {0,       8639999, 8639999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.now));
        EXPECT_EQ(macro::elapsed_cs(c.start, c.now), c.elapsed);
    }
}

// Member order matters: dir must exist before in_dir takes its path, and it outlives the guard
// because members are destroyed in reverse. st is an alias of t.state, so it shows what the
// recorder writes through t.sys.
struct Recorder : ::testing::Test {
    TempDirectory dir;
    support::CurrentDirectoryGuard in_dir{dir.path()}; // where the macro file goes
    TestSystem t;
    base::ProgramState &st = t.state;

    // The title gives the tests something to find kept, replaced or blanked on row 1. Ten o'clock
    // makes the start time 10 * 360000 = 3600000.
    void SetUp() override {
        screen::MESSAGE(t.sys.console, 1, "SOUND BANK # 1  --  Kit", false);
        t.clock.set(10, 0, 0, 0);
    }
    std::string title() const { return t.console.row_text(1).substr(0, 60); }
    std::string status() const { return t.console.row_text(25); }
    // The digit is queued before the call, because RECORDMACRO reads the keyboard itself and
    // returns once it has its answer.
    void start_recording(std::string_view digit = "1") {
        st.MACRORECORD = true;
        t.keyboard.push(digit);
        macro::RECORDMACRO(t.sys);
    }
    // The clock moves before each key, so the first key is already gap_cs old: "abc" with a gap of
    // 10 gives 10, 20 and 30.
    void record_keys(std::string_view keys, std::int32_t gap_cs) {
        for (const char key : keys) {
            t.clock.advance_cs(gap_cs);
            macro::record_macro_key(t.sys, static_cast<std::uint8_t>(key));
        }
    }
    std::optional<std::string> macro_file() const { return dir.read_file("SONIKEYS.MAC"); }
};

TEST_F(Recorder, DigitAtThePromptStartsTheRecording) {
    st.MACRORECORD = true;
    // A leftover count, which starting a recording has to put back to 1.
    st.MACROCOUNT = 7;
    // The x, the A, Enter and both characters of Home are read and passed over; the 7 is the first
    // digit and ends the prompt.
    t.keyboard.push("xA\r");
    t.keyboard.push_extended(0x47); // Home
    t.keyboard.push("7b");
    macro::RECORDMACRO(t.sys);
    EXPECT_EQ(t.keyboard.remaining(), 1u); // "b" is left for the key loop
    EXPECT_TRUE(st.MACRORECORD);
    EXPECT_EQ(st.MACROCOUNT, 1);
    EXPECT_EQ(st.macro_number, 7);
    EXPECT_EQ(st.STARTTIMER, 3600000);
    EXPECT_EQ(status().substr(0, 20), "Which macro?  [0-9] ");
    EXPECT_EQ(t.bg(1, 25), screen::BROWN);
    EXPECT_EQ(title().substr(0, 20), "RECORDING MACRO ... ");
    EXPECT_TRUE(t.blink(1, 1));
    EXPECT_EQ(t.fg(1, 1), screen::WHITE);
    EXPECT_EQ(t.bg(1, 1), screen::BLACK);
}

TEST_F(Recorder, EscapeAtThePromptGivesUp) {
    st.MACRORECORD = true;
    // A marker: giving up at the prompt must leave the start time alone.
    st.STARTTIMER = 42;
    // The literal is split because a hex escape takes as many hex digits as follow: "\x1b5" would
    // be one character, not Escape and a 5.
    t.keyboard.push("q\x1b"
                    "5");
    macro::RECORDMACRO(t.sys);
    EXPECT_FALSE(st.MACRORECORD);
    EXPECT_EQ(st.STARTTIMER, 42);
    EXPECT_EQ(t.keyboard.remaining(), 1u);
    EXPECT_EQ(title().substr(0, 24), "SOUND BANK # 1  --  Kit ");
    EXPECT_EQ(status().substr(0, 19), "Which macro?  [0-9]");
    EXPECT_EQ(macro_file(), std::nullopt);
}

// An extended key arrives as a zero and then its scan code. The prompt skips the zero and takes
// the second character for the answer, so this key picks macro 3.
TEST_F(Recorder, ExtendedKeyCharactersAreTestedOneByOne) {
    st.MACRORECORD = true;
    t.keyboard.push_extended('3'); // a scan code that reads as a digit
    macro::RECORDMACRO(t.sys);
    EXPECT_TRUE(st.MACRORECORD);
    EXPECT_EQ(title().substr(0, 19), "RECORDING MACRO ...");
}

TEST_F(Recorder, EndingTheRecordingBlanksTheTitleLine) {
    start_recording();
    st.MACRORECORD = false;
    macro::RECORDMACRO(t.sys);
    EXPECT_EQ(title(), std::string(60, ' '));
    EXPECT_FALSE(t.blink(1, 1));
}

TEST_F(Recorder, EightKeysWithTheirTimesThenTheRecordingEnds) {
    start_recording();
    const std::string keys = "abcWdefA";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(st.MACRORECORD);
        t.clock.advance_cs(100);
        // The stepping clock tells two readings apart: the eighth key is stamped 800, and the next
        // reading, taken for the length, gives 805.
        if (i + 1 == keys.size())
            t.clock.step_cs_per_reading = 5; // the length is read afresh after the last key
        macro::record_macro_key(t.sys, static_cast<std::uint8_t>(keys[i]));
    }
    for (std::size_t i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(st.MACROFILE[i], keys[i - 1]);
        EXPECT_EQ(st.MACROTIME[i], static_cast<std::int32_t>(i) * 100);
    }
    // Keys fill entries 1 to 8 and the full length goes into entry 10. Entry 9 is skipped,
    // although MACROCOUNT ends on it.
    EXPECT_EQ(st.MACROTIME[10], 805);
    EXPECT_EQ(st.MACROTIME[9], 0);
    EXPECT_EQ(st.MACROFILE[9], 0);
    EXPECT_EQ(st.MACROFILE[10], 0);
    EXPECT_FALSE(st.MACRORECORD);
    EXPECT_EQ(st.MACROCOUNT, 9);
    EXPECT_EQ(title(), std::string(60, ' '));
    EXPECT_EQ(macro_file(), "1 a:100 b:200 c:300 W:400 d:500 e:600 f:700 A:800 length:805\r\n");
    EXPECT_EQ(t.macro_book.macro(1).length_cs, 805);
}

TEST_F(Recorder, EndingEarlyKeepsTheKeysRecordedSoFarAsTheChosenMacro) {
    // Ending early writes no length, so this old value must not turn up in the file or in the
    // macro book.
    st.MACROTIME[FullLengthEntry] = 999; // from an earlier full recording
    start_recording("4");
    record_keys("abc", 10);
    macro::end_recording(t.sys);
    EXPECT_FALSE(st.MACRORECORD);
    EXPECT_EQ(title(), std::string(60, ' '));
    EXPECT_EQ(macro_file(), "4 a:10 b:20 c:30\r\n");
    EXPECT_EQ(t.macro_book.macro(4).steps.size(), 3u);
    EXPECT_EQ(t.macro_book.macro(4).length_cs, std::nullopt);
    EXPECT_EQ(t.macro_book.macro(1).steps.size(), 0u);
    EXPECT_EQ(t.keyboard.bells, 0u);
}

TEST_F(Recorder, ARecordingEndedBeforeItsFirstKeyLeavesTheStoredMacroAsItWas) {
    dir.write_file("SONIKEYS.MAC", "8 a:30 b:60\r\n");
    macro::load_macros(t.sys);
    // A copy, so the comparison below is with the macro as it was before the recording began.
    const macro::Macro stored = t.macro_book.macro(8);
    start_recording("8");
    macro::end_recording(t.sys);
    EXPECT_FALSE(st.MACRORECORD);
    EXPECT_EQ(title(), std::string(60, ' '));
    EXPECT_EQ(t.macro_book.macro(8), stored);
    EXPECT_EQ(macro_file(), "8 a:30 b:60\r\n");
    EXPECT_EQ(t.keyboard.bells, 0u);
}

TEST_F(Recorder, AFailedSaveSaysSoAndKeepsTheMacroForTheRun) {
    dir.write_file("SONIKEYS.MAC", "2 q:5\r\n");
    macro::load_macros(t.sys);
    // A directory under the temporary name makes the save fail while SONIKEYS.MAC itself stays
    // readable. The old file must survive unchanged.
    dir.make_directory("SONIKEYS.MAC.tmp");
    start_recording("3");
    record_keys("ab", 10);
    macro::end_recording(t.sys);
    EXPECT_EQ(t.keyboard.bells, 1u);
    EXPECT_EQ(status().substr(0, 75),
              "Macro 3 could not be saved in SONIKEYS.MAC: it is kept until the board ends");
    EXPECT_EQ(t.bg(1, 25), screen::BROWN);
    EXPECT_TRUE(st.status_notice);
    EXPECT_EQ(t.macro_book.macro(3).steps.size(), 2u);
    EXPECT_EQ(macro_file(), "2 q:5\r\n");
}

TEST_F(Recorder, NewRecordingOverwritesOnlyTheEntriesItFills) {
    // Marker values in each entry show which ones the new recording wrote: three keys may change
    // entries 1 to 3 only.
    for (std::size_t i = 1; i <= 10; ++i) {
        st.MACROFILE[i] = 'z';
        st.MACROTIME[i] = -7;
    }
    start_recording();
    // The std::string keeps the terminating zero of the literal out of the loop; looping over the
    // literal would record it as a fourth key.
    for (const char key : std::string("abc")) {
        t.clock.advance_cs(10);
        macro::record_macro_key(t.sys, static_cast<std::uint8_t>(key));
    }
    EXPECT_EQ(st.MACROFILE[3], 'c');
    EXPECT_EQ(st.MACROTIME[3], 30);
    EXPECT_EQ(st.MACROFILE[4], 'z');
    EXPECT_EQ(st.MACROTIME[8], -7);
    EXPECT_EQ(st.MACROTIME[10], -7);
    // MACROCOUNT is the entry the next key will use, hence 4 after three keys.
    EXPECT_EQ(st.MACROCOUNT, 4);
    EXPECT_TRUE(st.MACRORECORD);
}

TEST_F(Recorder, RecordingPastMidnightKeepsCountingUp) {
    // The start is 8639950 and the key comes at 25, so the recorded time crosses midnight as 50 +
    // 25 = 75.
    t.clock.set(23, 59, 59, 50);
    start_recording();
    t.clock.set(0, 0, 0, 25);
    macro::record_macro_key(t.sys, 'a');
    EXPECT_EQ(st.MACROTIME[1], 75);
}

} // namespace
