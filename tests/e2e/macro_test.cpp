#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

const std::string MacroPrompt = "Which macro?  [0-9]";
const std::string Recording = "RECORDING MACRO ...";

// One "key:time" field of a macro line. The time is in hundredths of a second, so "a:10" is key a
// at a tenth of a second.
struct Step {
    char key;
    long time_cs;
};

// The keys and times of the macro line of `digit` in SONIKEYS.MAC.
std::vector<Step> macro_line(const std::string &file, char digit) {
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream fields(line);
        std::string first;
        // The first field must be the digit and nothing else, so a line such as "macro 4 please"
        // is not macro 4. Blank lines yield no field and are passed over too. The first matching
        // line wins.
        if (!(fields >> first) || first != std::string(1, digit)) {
            continue;
        }
        std::vector<Step> steps;
        for (std::string field; fields >> field;) {
            // The shortest valid field is three characters, as in "a:0". A malformed one fails the
            // test and gives up the whole line, so no half-read macro is compared.
            if (field.size() < 3 || field[1] != ':') {
                ADD_FAILURE() << "not a key and time: " << field;
                return {};
            }
            steps.push_back({field[0], std::stol(field.substr(2))});
        }
        return steps;
    }
    // A digit without a line gives the same empty result as a line without keys.
    return {};
}

std::string keys_of(const std::vector<Step> &steps) {
    std::string keys;
    for (const Step &step : steps) {
        keys += step.key;
    }
    return keys;
}

// The sounds whose notices the status line showed, in order.
std::vector<std::string> sounds_played(const std::vector<std::string> &status_history) {
    std::vector<std::string> played;
    const std::string head = "Playing sound [";
    const std::string tail = "] ...";
    for (const std::string &text : status_history) {
        // The strict size test keeps head and tail from overlapping and asks for at least one
        // character of name. "Playing sound [A.VOC] ..." has 25 characters, 15 of head and 5 of
        // tail, which leaves the 5 of "A.VOC". Prompts, blanks and other notices in the history
        // are dropped.
        if (text.size() > head.size() + tail.size() && text.rfind(head, 0) == 0 &&
            text.substr(text.size() - tail.size()) == tail) {
            played.push_back(text.substr(head.size(), text.size() - head.size() - tail.size()));
        }
    }
    return played;
}

// Four short sounds, A.VOC to D.VOC on the keys a to d of the auto-defined bank.
class Macros : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write_driver();
        for (const char *name : {"A.VOC", "B.VOC", "C.VOC", "D.VOC"}) {
            dir_.write(name, square_wave_voc(0.25));
        }
    }

    // An assertion that fails in here returns from this helper only; the calling test goes on.
    void start() {
        term_ = std::make_unique<PtyHarness>(sonikeys(dir_));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }

    // The whole row has to equal the text, so an empty text waits for the row to be blank.
    bool wait_for_row(int row, const std::string &text) {
        return term_->wait_until([&](const PtyHarness &t) { return t.row_text(row) == text; });
    }

    // HOME, the digit, then each key once its sound has played out, so that the times differ.
    void record(char digit, const std::string &keys) {
        term_->press(Key::Home);
        ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
        term_->send(std::string(1, digit));
        ASSERT_TRUE(wait_for_row(1, Recording)) << term_->dump();
        EXPECT_TRUE(term_->cell(1, 1).blink);
        for (const char key : keys) {
            // Key c gives 'c' - 'a' + 'A', which is C, and so the notice of C.VOC. Only lower-case
            // letters with a sound file work here.
            const std::string notice =
                playing_notice(std::string(1, static_cast<char>(key - 'a' + 'A')) + ".VOC");
            // Watching starts before the key is sent, so a notice that comes and goes between two
            // looks at the screen is still in the history.
            term_->watch_row(25);
            term_->send(std::string(1, key));
            ASSERT_TRUE(term_->wait_until([&](const PtyHarness &t) {
                // A blank row alone would also be true before the board has taken the key; only
                // together with the notice does it mean that the sound is over.
                return has_shown(t, notice) && t.row_text(25).empty();
            })) << term_->dump();
        }
        // While recording, ESC ends the recording and the board keeps running; quit() needs an ESC
        // of its own afterwards.
        term_->press(Key::Esc);
        ASSERT_TRUE(wait_for_row(1, "")) << "the recording's notice stays" << term_->dump();
    }

    // INS and the digit; returns the sounds the macro played, once the last has ended.
    std::vector<std::string> replay(char digit, const std::string &last_sound) {
        term_->watch_row(25);
        term_->press(Key::Ins);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
        term_->send(std::string(1, digit));
        const bool ended = term_->wait_until([&](const PtyHarness &t) {
            const auto played = sounds_played(t.row_history());
            // The last sound must not occur earlier in the macro, or the wait could end in the gap
            // after its first playing.
            return !played.empty() && played.back() == last_sound && t.row_text(25).empty();
        });
        EXPECT_TRUE(ended) << term_->dump();
        return sounds_played(term_->row_history());
    }

    // Call this only once nothing is playing or being recorded: ESC would then stop that instead
    // of ending the board.
    void quit() {
        term_->press(Key::Esc);
        const auto status = term_->wait_exit();
        ASSERT_TRUE(status) << term_->dump();
        EXPECT_EQ(status->shell_status(), 0);
    }

    ScratchDir dir_;
    // Declared after dir_, so it is destroyed first and the harness is gone before the directory
    // it runs in.
    std::unique_ptr<PtyHarness> term_;
};

const std::vector<std::string> FourSounds = {"A.VOC", "B.VOC", "C.VOC", "D.VOC"};

TEST_F(Macros, RecordingKeepsKeysAndTimesAndInsPlaysThemInOrder) {
    start();
    record('3', "abcd");

    const std::vector<Step> steps = macro_line(dir_.read("SONIKEYS.MAC"), '3');
    EXPECT_EQ(keys_of(steps), "abcd") << dir_.read("SONIKEYS.MAC");
    ASSERT_FALSE(steps.empty());
    EXPECT_GE(steps.front().time_cs, 0);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        // Equal times are allowed; only going back is an error.
        EXPECT_GE(steps[i].time_cs, steps[i - 1].time_cs) << "key " << steps[i].key;
    }

    EXPECT_EQ(replay('3', "D.VOC"), FourSounds);
}

TEST_F(Macros, MacroFileOutlivesARestart) {
    start();
    record('3', "abcd");
    quit();
    // Without this, start() would launch the new board before the assignment destroyed the old
    // harness.
    term_.reset();

    start();
    EXPECT_EQ(replay('3', "D.VOC"), FourSounds);
}

TEST_F(Macros, CorruptMacroFileKeepsItsBadLinesAndTheBoardRuns) {
    // The explicit length of 10 keeps the leading NUL, at which a plain C string would end. In the
    // line for 7, b at 10 comes after a at 50, which is what makes that line bad.
    const std::string junk = std::string("\x00\x01\xfe\xff\x1b[2J\x80 ", 10) + "junk\r\n" +
                             "7 a:50 b:10\r\n" + // times going back
                             "macro 4 please\r\n";
    dir_.write("SONIKEYS.MAC", junk);
    start();

    // The bad line defines no macro: nothing plays and the bell says so.
    term_->watch_row(25);
    // The output size before INS, so that a bell rung earlier does not count.
    const std::size_t before = term_->output().size();
    term_->press(Key::Ins);
    ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
    term_->send("7");
    ASSERT_TRUE(wait_for_bell(*term_, before)) << term_->dump();
    EXPECT_TRUE(sounds_played(term_->row_history()).empty());

    record('5', "ba");
    const std::string file = dir_.read("SONIKEYS.MAC");
    ASSERT_GE(file.size(), junk.size()) << file;
    // The junk must still be there byte for byte at the start of the file, with macro 5 added
    // behind it.
    EXPECT_EQ(file.substr(0, junk.size()), junk) << "the lines it could not read are kept";
    EXPECT_EQ(keys_of(macro_line(file, '5')), "ba") << file;
}

TEST_F(Macros, TwoBoardsInOneDirectoryKeepEachOthersMacros) {
    dir_.write("SONIKEYS.MAC", "9 d:0\r\n");
    start();
    // The second board reads the file before the first one saves anything.
    auto other = std::make_unique<PtyHarness>(sonikeys(dir_));
    ASSERT_TRUE(wait_for_board(*other)) << other->dump();
    record('1', "a");
    // The helpers act on term_, so swapping points them at the second board. What that board read
    // holds macro 9 alone; saving just that and its own macro 2 would lose macro 1.
    std::swap(term_, other);
    record('2', "b");
    quit();
    // The first board quits last, so a stale copy written at exit would show up in the checks
    // below.
    std::swap(term_, other);
    quit();
    const std::string file = dir_.read("SONIKEYS.MAC");
    EXPECT_EQ(keys_of(macro_line(file, '9')), "d") << file;
    EXPECT_EQ(keys_of(macro_line(file, '1')), "a") << file;
    EXPECT_EQ(keys_of(macro_line(file, '2')), "b") << file;
}

TEST_F(Macros, ARecordingEndedAtOnceKeepsTheStoredMacro) {
    dir_.write("SONIKEYS.MAC", "8 a:30 b:60\r\n");
    start();
    term_->press(Key::Home);
    ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
    term_->send("8");
    ASSERT_TRUE(wait_for_row(1, Recording)) << term_->dump();
    term_->press(Key::Esc);
    ASSERT_TRUE(wait_for_row(1, "")) << term_->dump();
    quit();
    // The line must be unchanged to the byte: a recording without keys neither empties macro 8 nor
    // rewrites it.
    EXPECT_EQ(dir_.read("SONIKEYS.MAC"), "8 a:30 b:60\r\n");
}

TEST_F(Macros, AReadOnlyMacroFileStaysAndTheMacroLivesForTheRun) {
    dir_.write("SONIKEYS.MAC", "1 c:0\r\n");
    const auto file = dir_.path() / "SONIKEYS.MAC";
    // Only the file loses its write permission. The directory stays writable, so a new file
    // renamed over this one would succeed in spite of the mode; the content is therefore compared
    // below.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    start();
    record('2', "ab");
    EXPECT_TRUE(wait_for_row(
        25, "Macro 2 could not be saved in SONIKEYS.MAC: it is kept until the board ends"))
        << term_->dump();
    EXPECT_EQ(dir_.read("SONIKEYS.MAC"), "1 c:0\r\n");
    const std::vector<std::string> both = {"A.VOC", "B.VOC"};
    // The file has no macro 2, so this replay can only come from what the running board remembers.
    EXPECT_EQ(replay('2', "B.VOC"), both);
    quit();
    EXPECT_EQ(dir_.read("SONIKEYS.MAC"), "1 c:0\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "SONIKEYS.MAC.tmp"));
}

// Another program holding the directory's lock, as a board hung while saving: the recording
// ends with the notice, and once the lock is let go the file is read and written again.
TEST_F(Macros, ALockNeverLetGoLeavesTheMacroForTheRunAndTheFileAsItWas) {
    dir_.write("SONIKEYS.MAC", "1 c:0\r\n");
    const int holder = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    start();
    record('2', "ab");
    EXPECT_TRUE(wait_for_row(
        25, "Macro 2 could not be saved in SONIKEYS.MAC: it is kept until the board ends"))
        << term_->dump();
    EXPECT_EQ(dir_.read("SONIKEYS.MAC"), "1 c:0\r\n");
    ::close(holder);
    const std::vector<std::string> both = {"A.VOC", "B.VOC"};
    EXPECT_EQ(replay('2', "B.VOC"), both);
    record('3', "b");
    quit();
    const std::string file = dir_.read("SONIKEYS.MAC");
    EXPECT_EQ(keys_of(macro_line(file, '1')), "c") << file;
    EXPECT_EQ(keys_of(macro_line(file, '3')), "b") << file;
}

TEST_F(Macros, ATemporaryFileLeftByAKilledBoardGoesAtStart) {
    dir_.write("SONIKEYS.MAC", "1 c:0\r\n");
    dir_.write("SONIKEYS.MAC.tmp", std::string(1 << 20, '1'));
    start();
    // The board has already been drawn here, so the file must go during start-up and not at exit.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "SONIKEYS.MAC.tmp"));
    quit();
    EXPECT_EQ(dir_.read("SONIKEYS.MAC"), "1 c:0\r\n");
}

// Start-up looks for the file under the board's own name only, since finding it in another
// case takes a listing of the directory; the first key that uses macros finds it in any case.
TEST_F(Macros, AMacroFileNamedInAnotherCasePlaysAndKeepsItsName) {
    dir_.write("sonikeys.mac", "6 c:0 a:20\n");
    start();
    const std::vector<std::string> both = {"C.VOC", "A.VOC"};
    // Replaying comes before any recording, so INS itself has to find the lower-case file.
    EXPECT_EQ(replay('6', "A.VOC"), both);
    record('2', "b");
    quit();
    const std::string file = dir_.read("sonikeys.mac");
    EXPECT_EQ(keys_of(macro_line(file, '6')), "ca") << file;
    EXPECT_EQ(keys_of(macro_line(file, '2')), "b") << file;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "SONIKEYS.MAC"));
}

// The board with its wall clock under the test's hand (libfaketime), its steady clock left
// alone: the test steps the time of day as a time server or a suspend would.
class SteppedWallClock : public Macros {
protected:
    static constexpr const char *Library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

    void SetUp() override {
        // A skip in SetUp also skips the test body, so nothing runs without the library.
        if (!std::filesystem::exists(Library)) {
            GTEST_SKIP() << "libfaketime is not installed (make deps installs it)";
        }
        Macros::SetUp();
        // The offset file must exist before the board starts; "+0" is the real time.
        step_wall_clock("+0");
    }
    void start_stepped() {
        // FAKETIME_NO_CACHE makes the library read the offset file anew on each call, so a step
        // takes effect in a board that is already running.
        const std::map<std::string, std::string> env = {
            {"LD_PRELOAD",              Library                                    },
            {"FAKETIME_TIMESTAMP_FILE", (dir_.path() / "faketime.rc").string()     },
            {"FAKETIME_NO_CACHE",       "1"                                        },
            {"DONT_FAKE_MONOTONIC",     "1"                                        },
 // A sanitizer build wants its runtime first; the preloaded library comes first.
            {"ASAN_OPTIONS",            asan_options() + "verify_asan_link_order=0"},
        };
        term_ = std::make_unique<PtyHarness>(sonikeys(dir_, {}, env));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }
    static std::string asan_options() {
        const char *inherited = std::getenv("ASAN_OPTIONS");
        // An inherited value gets a colon so that another option can follow: "a=1" becomes "a=1:".
        // Unset and empty both give an empty string.
        return inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "";
    }
    // An offset from the real time, as libfaketime reads it: "+0", "-1h", "+2d".
    void step_wall_clock(const std::string &offset) { dir_.write("faketime.rc", offset + "\n"); }
};

TEST_F(SteppedWallClock, AStepDuringARecordingKeepsItsTimesInOrder) {
    start_stepped();
    term_->press(Key::Home);
    ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
    term_->send("4");
    ASSERT_TRUE(wait_for_row(1, Recording)) << term_->dump();
    term_->watch_row(25);
    term_->send("a");
    ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("A.VOC"));
    })) << term_->dump();
    // An hour is 360000 hundredths of a second. Timed by the wall clock, b would land that far
    // before a.
    step_wall_clock("-1h");
    term_->send("b");
    ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("B.VOC"));
    })) << term_->dump();
    term_->press(Key::Esc);
    ASSERT_TRUE(wait_for_row(1, "")) << term_->dump();
    // The sound of b may still be playing, and then the ESC in quit() would stop it instead of
    // ending the board.
    ASSERT_TRUE(wait_for_row(25, "")) << term_->dump();
    quit();

    const std::vector<Step> steps = macro_line(dir_.read("SONIKEYS.MAC"), '4');
    ASSERT_EQ(keys_of(steps), "ab") << dir_.read("SONIKEYS.MAC");
    // Both keys came within seconds, whatever the wall clock said between them.
    EXPECT_LT(steps[1].time_cs - steps[0].time_cs, 6000) << dir_.read("SONIKEYS.MAC");
}

TEST_F(SteppedWallClock, AStepDuringAPlaybackKeepsTheRecordedGaps) {
    // The gap is two and a half seconds, longer than the one-second wait below, in which b must
    // not yet appear. By the wall clock, the step of an hour would make it overdue at once.
    dir_.write("SONIKEYS.MAC", "5 a:0 b:250\r\n");
    start_stepped();
    term_->watch_row(25);
    term_->press(Key::Ins);
    ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
    term_->send("5");
    ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("A.VOC"));
    })) << term_->dump();
    step_wall_clock("+1h");
    // A wait that passes only when its time runs out: a slow machine cannot fail it.
    EXPECT_FALSE(term_->wait_until(
        [](const PtyHarness &t) { return has_shown(t, playing_notice("B.VOC")); }, 1s))
        << "b came at once when the wall clock stepped";
    EXPECT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("B.VOC"));
    })) << term_->dump();
    ASSERT_TRUE(wait_for_row(25, "")) << term_->dump();
    quit();
}

// Macro 2 starts an endless sound on b, then a tenth of a second later plays a.
class HeldMacro : public Macros {
protected:
    void SetUp() override {
        Macros::SetUp();
        // Replaces the short B.VOC that the base fixture wrote. Both files have to be in place
        // before start().
        dir_.write("B.VOC", endless_square_wave_voc(0.2));
        dir_.write("SONIKEYS.MAC", "2 b:0 a:10\r\n");
        start();
        term_->watch_row(25);
        term_->press(Key::Ins);
        ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
        term_->send("2");
        ASSERT_TRUE(wait_for_row(25, playing_notice("B.VOC"))) << term_->dump();
    }

    // A wait that passes only when its time runs out: a slow machine cannot fail it.
    bool a_stays_away() {
        // One second is ten times the gap of a tenth, so a macro whose clock kept running would
        // have played a by then.
        return !term_->wait_until(
            [](const PtyHarness &t) { return has_shown(t, playing_notice("A.VOC")); }, 1s);
    }
};

TEST_F(HeldMacro, WaitsOnTheEndlessSoundUntilEnterEndsIt) {
    EXPECT_TRUE(a_stays_away()) << "the macro's clock runs while its sound repeats";

    term_->press(Key::Enter);
    ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("A.VOC")) && t.row_text(25).empty();
    })) << term_->dump();
    // Each sound appears once: the repeats of b add no further notice, and a follows only after
    // ENTER.
    const std::vector<std::string> expected = {"B.VOC", "A.VOC"};
    EXPECT_EQ(sounds_played(term_->row_history()), expected);
}

// INS while a sound repeats without end: the prompt goes once the digit is typed, and the
// status line says what the macro waits for until Enter ends the sound's round.
TEST_F(Macros, InsDuringAnEndlessSoundSaysTheMacroWaitsForIt) {
    dir_.write("B.VOC", endless_square_wave_voc(0.2));
    dir_.write("SONIKEYS.MAC", "3 c:0\r\n");
    start();
    term_->send("b");
    ASSERT_TRUE(wait_for_row(25, playing_notice("B.VOC"))) << term_->dump();
    term_->press(Key::Ins);
    ASSERT_TRUE(wait_for_row(25, MacroPrompt)) << term_->dump();
    term_->send("3");
    ASSERT_TRUE(wait_for_row(
        25, "Macro 3 waits for the sound: ENTER ends its round, then the macro starts"))
        << term_->dump();
    term_->watch_row(25);
    term_->press(Key::Enter);
    ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("C.VOC")) && t.row_text(25).empty();
    })) << term_->dump();
}

TEST_F(HeldMacro, EscStopsSoundAndMacroAndOnlyTheNextEscQuits) {
    term_->press(Key::Esc);
    ASSERT_TRUE(wait_for_row(25, "")) << term_->dump();
    EXPECT_TRUE(a_stays_away()) << "the macro went on after ESC";
    ASSERT_FALSE(term_->exited());
    // Sends the second ESC, which now finds neither sound nor macro and ends the board with status
    // 0.
    quit();
}

} // namespace
} // namespace e2e
