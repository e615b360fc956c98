/*
 * Feeds scripted keys to the key loop and checks the driver calls, screen text, bells and saved
 * files that come of it. The fixtures build on one another: KeyLoop runs typed keys until they are
 * used up, Board adds moments on a simulated clock, OutsideBoard a second source of keys, and
 * Learning a MIDI input. In Board a driver hook notes the key and time of each sound as it starts,
 * which is how macro timing is checked. State stays in the fixture between runs, so a later run in
 * the same test goes on where the earlier one stopped.
 */
#include "control/key_loop.h"

#include "base/program_state.h"
#include "host/clock.h"
#include "host/heap_arena.h"
#include "macro/macro_file.h"
#include "remote/midi_port.h"
#include "screen/text_console.h"
#include "support/scripted_key_source.h"
#include "support/test_system.h"
#include "temp_directory.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;
using control::ExtendedAction;
using control::KeyAction;
using support::TempDirectory;
using support::TestSystem;

TEST(KeyDispatch, EachKeyHasOneAction) {
    struct Case {
        std::uint8_t key;
        KeyAction action;
    };
    // The sound keys are a to w and A to W, and the letters just past them do nothing. Key 0 is
    // the first byte of a two-byte key; its second byte is looked up in the table of the next
    // test.
    const Case cases[] = {
        {' ', KeyAction::Stop         },
        {13,  KeyAction::EndLoop      },
        {9,   KeyAction::SwitchForm   },
        {8,   KeyAction::PauseContinue},
        {27,  KeyAction::Escape       },
        {0,   KeyAction::Extended     },
        {6,   KeyAction::AutoDefine   }, // Ctrl-F, where Ctrl-F1 sends nothing
        {'a', KeyAction::PlaySlot     },
        {'w', KeyAction::PlaySlot     },
        {'A', KeyAction::PlaySlot     },
        {'W', KeyAction::PlaySlot     },
        {'x', KeyAction::None         },
        {'z', KeyAction::None         },
        {'X', KeyAction::None         },
        {'Z', KeyAction::None         },
        {'0', KeyAction::None         },
        {3,   KeyAction::None         }, // Ctrl-C does not end the board
        {127, KeyAction::None         },
        {255, KeyAction::None         },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(control::action_for_key(c.key), c.action);
    }
}

TEST(KeyDispatch, EachExtendedKeyHasOneAction) {
    struct Case {
        std::uint8_t scan;
        ExtendedAction action;
        std::uint8_t bank;
    };
    // F1 to F10 have the scan codes 0x3B to 0x44, so the bank is the code less 0x3A: 0x3C gives 2
    // and 0x44 gives 10. The codes on either side, 0x3A and 0x45, choose no bank and give 0, as do
    // the keys with another action.
    const Case cases[] = {
        {0x23, ExtendedAction::Help,        0 },
        {0x5E, ExtendedAction::AutoDefine,  0 },
        {0x3B, ExtendedAction::ChangeBank,  1 }, // F1
        {0x3C, ExtendedAction::ChangeBank,  2 },
        {0x44, ExtendedAction::ChangeBank,  10}, // F10
        {0x47, ExtendedAction::RecordMacro, 0 }, // Home
        {0x52, ExtendedAction::PlayMacro,   0 }, // Ins
        {0x32, ExtendedAction::MidiLearn,   0 }, // Alt-M
        {0x3A, ExtendedAction::None,        0 },
        {0x45, ExtendedAction::None,        0 },
        {0x85, ExtendedAction::None,        0 }, // F11
        {0x54, ExtendedAction::None,        0 }, // Shift-F1
        {0x68, ExtendedAction::None,        0 }, // Alt-F1
        {0x48, ExtendedAction::None,        0 },
        {0x53, ExtendedAction::None,        0 },
        {0x24, ExtendedAction::None,        0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scan));
        EXPECT_EQ(control::action_for_scan_code(c.scan), c.action);
        EXPECT_EQ(control::bank_for_scan_code(c.scan), c.bank);
    }
}

namespace {

// A board with sounds on keys a to d, as start-up leaves it.
void prepare_board(TestSystem &t, const TempDirectory &dir) {
    base::ProgramState &st = t.state;
    // The size the state names must match the block allocated next; the 100-byte sounds of these
    // tests fit well within it.
    st.MAXSOUNDSIZE = 4096;
    st.SOUND = t.heap.allocate(4096);
    st.SOUNDDIRECTORY = dir.prefix();
    st.SOUNDNUMBER = 'a';
    // No sound is in the buffer yet, so the first key has to read its file.
    st.LASTSOUND = base::NoKey;
    st.SCREEN = true;
    st.CH = base::NoKey;
    st.FILENAME[1] = "A.VOC";
    st.FILENAME[2] = "B.VOC";
    st.FILENAME[3] = "C.VOC";
    st.FILENAME[4] = "D.VOC";
    // The fake driver reports through the state's own status word, so a test that calls
    // set_status(0) makes the loop see the sound as ended.
    t.driver.set_status_word(&st.VOCSTATUSWORD);
    // The list starts empty, so that tests can compare it whole with what their keys caused.
    t.driver.calls.clear();
}

struct KeyLoop : ::testing::Test {
    TempDirectory dir;
    TestSystem t;
    base::ProgramState &st = t.state;

    // Each file is 100 bytes of its own letter, so the data handed to the driver tells which file
    // was read.
    void SetUp() override {
        for (const char *name : {"A.VOC", "B.VOC", "C.VOC", "D.VOC"})
            dir.write_file(name, std::string(100, name[0]));
        prepare_board(t, dir);
    }
    // Runs the loop on the keys until they are used up; the exit code if it ended the program.
    std::optional<int> keys(std::string_view typed) {
        t.keyboard.push(typed);
        return t.run([&] { control::KEYLOOP(t.sys); });
    }
    std::string status_line() const { return t.console.row_text(25); }
};

} // namespace

TEST_F(KeyLoop, EscapeStopsAPlayingSoundAndThenQuits) {
    EXPECT_EQ(keys("a\x1b"), std::nullopt);
    // In these lists 6 starts a sound, 8 stops it, 10 pauses it, 11 continues it and 12 ends a
    // repeat. The first ESC finds a sound and stops it; the next finds none and ends the program
    // with code 0.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 8}));
    EXPECT_EQ(keys("\x1b"), 0);
}

// An F-key whose sequence came late over a slow link began with that ESC.
TEST_F(KeyLoop, AnEscapeThatBeganALateKeyNeverQuits) {
    // Nothing plays, so this ESC would quit; the flag alone holds it back, as the second run
    // without it shows.
    t.keyboard.escape_began_a_late_key = true;
    EXPECT_EQ(keys("\x1b"), std::nullopt);
    t.keyboard.escape_began_a_late_key = false;
    EXPECT_EQ(keys("\x1b"), 0);
}

TEST_F(KeyLoop, APausedSoundCountsAsPlayingForEscape) {
    EXPECT_EQ(keys("a\b\x1b"), std::nullopt);
    // The pause doesn't hide the sound from ESC: it is stopped with 8, and the program goes on.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 10, 8}));
}

TEST_F(KeyLoop, EnterEndsALoopOnlyWhileASoundPlays) {
    keys("\r");
    EXPECT_TRUE(t.driver.calls.empty());
    keys("a\r");
    // The argument 0 goes with function 12. In the run before, with nothing playing, ENTER reached
    // the driver not at all.
    EXPECT_EQ(t.driver.calls.back(), (support::FakeDriver::Call{12, 0}));
}

TEST_F(KeyLoop, SpaceStopsEvenWhenNothingPlays) {
    keys(" ");
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{8}));
}

TEST_F(KeyLoop, BackspaceAlternatesNoticesForTheCurrentKey) {
    t.keyboard.push("a\b");
    // Called while the loop waits with the typed keys taken, so the notice is read from inside the
    // run. It unhooks itself to check just once.
    t.keyboard.on_idle = [&] {
        EXPECT_EQ(status_line().substr(0, 23), "Paused sound [A.VOC]...");
        t.keyboard.on_idle = nullptr;
    };
    t.run([&] { control::KEYLOOP(t.sys); });
    EXPECT_TRUE(st.PAUSE);
    // A new sound while paused: the next Backspace continues, naming the new key's file.
    keys("b");
    t.keyboard.push("\b");
    t.keyboard.on_idle = [&] {
        EXPECT_EQ(status_line().substr(0, 27), "Continuing sound [B.VOC]...");
        t.keyboard.on_idle = nullptr;
    };
    t.run([&] { control::KEYLOOP(t.sys); });
    EXPECT_FALSE(st.PAUSE);
    // In order: a starts, is paused, is stopped for b, b starts, and the last Backspace continues.
    // Starting b leaves PAUSE set, which is why that Backspace sends 11 and not a second 10.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 10, 8, 6, 11}));
}

TEST_F(KeyLoop, BackspaceNamesTheFileOfTheSlotOfEitherCase) {
    struct Case {
        char key;
        std::size_t slot;
        const char *file;
    };
    // The four edges of the sound keys: w is 22 letters after a, so slot 1 + 22 = 23, and the
    // upper-case letters go on from 24 to 46.
    const Case cases[] = {
        {'a', 1,  "A.VOC"     },
        {'w', 23, "SLOT23.VOC"},
        {'A', 24, "SLOT24.VOC"},
        {'W', 46, "SLOT46.VOC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        dir.write_file(c.file, std::string(100, 'x'));
        st.FILENAME[c.slot] = c.file;
        t.keyboard.push(std::string{c.key, '\b'});
        std::string paused;
        t.keyboard.on_idle = [&] {
            paused = status_line();
            t.keyboard.on_idle = nullptr;
        };
        t.run([&] { control::KEYLOOP(t.sys); });
        // Just the blanks at the end are trimmed, so anything left behind the notice would fail.
        EXPECT_EQ(paused.substr(0, paused.find_last_not_of(' ') + 1),
                  "Paused sound [" + std::string(c.file) + "]...");
        keys("\b"); // continues, ready for the next key
        ASSERT_FALSE(st.PAUSE);
    }
}

TEST_F(KeyLoop, TheStatusLineIsBlankWheneverNothingPlays) {
    t.keyboard.push("a");
    int idle_checks = 0;
    t.keyboard.on_idle = [&] {
        // The first call sees the sound playing and then ends it. Changing the status wakes
        // nobody, so a key without an action is pushed to make the loop look again, and the second
        // call finds the line blank.
        if (++idle_checks == 1) {
            EXPECT_EQ(status_line().substr(0, 24), "Playing sound [A.VOC] ..");
            t.driver.set_status(0); // the sound ends on its own
            t.keyboard.push("x");   // and a key that does nothing wakes the loop
        } else {
            EXPECT_EQ(status_line(), std::string(80, ' '));
            t.keyboard.on_idle = nullptr;
        }
    };
    t.run([&] { control::KEYLOOP(t.sys); });
    // Without this count a hook that was called just once, or not at all, would let the test pass.
    EXPECT_EQ(idle_checks, 2);
}

TEST_F(KeyLoop, TabSwitchesTheListForm) {
    // Slot 1 now has a file name and a sound name, so row 2 tells the two forms apart: the sound
    // name shows while SCREEN is false, the file name while it is true.
    st.SOUNDNAME[1] = "first sound";
    keys("\t");
    EXPECT_FALSE(st.SCREEN);
    EXPECT_EQ(t.text(1, 2, 14), "a: first sound");
    keys("\t");
    EXPECT_TRUE(st.SCREEN);
    EXPECT_EQ(t.text(1, 2, 8), "a: A.VOC");
}

TEST_F(KeyLoop, CtrlF1MakesTheBankFromTheSoundDirectory) {
    t.keyboard.push_extended(0x5E);
    // Types nothing more; it runs the loop on the extended key queued above.
    keys("");
    EXPECT_EQ(st.SOUNDBANKNAME, "Auto Defined");
    EXPECT_EQ(t.text(1, 1, 32), "SOUND BANK # 0  --  Auto Defined");
}

TEST_F(KeyLoop, OtherExtendedKeysAreTakenWholeAndDoNothing) {
    // 0x48, 0x4F, 0x53 and 0x61 are also the codes of H, O, S and a. If the second byte were read
    // as a key of its own, it would be a sound key, and 0x61 would play A.VOC.
    for (const int scan : {0x48, 0x4F, 0x53, 0x85, 0x61})
        t.keyboard.push_extended(static_cast<std::uint8_t>(scan));
    keys("");
    EXPECT_TRUE(t.driver.calls.empty());
    EXPECT_EQ(st.CH, base::NoKey);
}

TEST_F(KeyLoop, HelpScreenShowsEveryKeyAndWaitsForOneWholeKey) {
    st.SOUNDBANKNAME = "Drums";
    t.keyboard.push_extended(0x23);
    bool shown = false;
    t.keyboard.on_idle = [&] {
        shown = true;
        EXPECT_EQ(t.text(10, 1, 17), "SONIKEYS.EXE  III");
        EXPECT_EQ(t.fg(10, 1), screen::LIGHTCYAN);
        EXPECT_EQ(t.text(30, 3, 23), "***** HELP SCREEN *****");
        EXPECT_EQ(t.fg(30, 3), screen::YELLOW);
        // Column 36 is the H of HELP: the stars before it are yellow and the words light blue.
        EXPECT_EQ(t.fg(36, 3), screen::LIGHTBLUE);
        const std::pair<int, std::string> rows[] = {
            {5,  "A-W           Plays appropriate sound file"               },
            {7,  "BKSPC         Pauses and continues sound file"            },
            {10, "CTL-F1        Auto define sound bank"                     },
            {12, "ENTER         Finishes current sound's \"round\" if it is"},
            {13, "              in a loop, then continues macro"            },
            {15, "HOME          Records a macro"                            },
            {16, "INS           Plays a macro"                              },
            {20, "ESC           Exits program"                              },
        };
        for (const auto &[row, text] : rows) {
            SCOPED_TRACE(text);
            EXPECT_EQ(t.text(18, row, static_cast<int>(text.size())), text);
            EXPECT_EQ(t.fg(18, row), screen::LIGHTBLUE);
        }
        EXPECT_EQ(t.text(28, 25, 27), "[Press any key to continue]");
        EXPECT_EQ(t.fg(28, 25), screen::YELLOW);
        EXPECT_TRUE(t.blink(28, 25));
        EXPECT_EQ(t.bg(1, 25), screen::BLACK);
        // An extended key closes it whole: its scan code must not reopen the help.
        t.keyboard.on_idle = nullptr;
        t.keyboard.push_extended(0x23);
    };
    keys("");
    // The checks above sit in a hook, so this makes sure the help screen was really reached.
    EXPECT_TRUE(shown);
    EXPECT_EQ(t.text(1, 1, 25), "SOUND BANK # 0  --  Drums");
    EXPECT_EQ(t.bg(40, 2), screen::RED);
    EXPECT_EQ(t.keyboard.remaining(), 0u);
}

TEST_F(KeyLoop, AHelpScreenOverTheWideListRedrawsThePanelOnTop) {
    st.SCREEN = false;
    t.keyboard.push_extended(0x23);
    t.keyboard.push("q");
    keys("");
    EXPECT_EQ(t.text(1, 2, 2), "a:");
    EXPECT_EQ(t.text(41, 2, 2), "  "); // the panel covers the right half's labels
    EXPECT_EQ(t.bg(40, 2), screen::RED);
    // The right half begins with A in row 2, so S, eighteen letters on, is in row 20. That row is
    // below the red panel and shows the blue list, while row 2 is under the panel.
    EXPECT_EQ(t.bg(40, 20), screen::BLUE);
    EXPECT_EQ(t.text(41, 20, 2), "S:");
}

TEST_F(KeyLoop, OnlySoundKeysAreRecordedDuringARecording) {
    st.MACRORECORD = true;
    // MACROCOUNT is the next free place, counted from 1: a goes into 1 and B into 2, which leaves
    // it at 3. The Tab, x and Backspace between them take no place.
    st.MACROCOUNT = 1;
    st.STARTTIMER = 0;
    keys("a\tx\bB");
    EXPECT_EQ(st.MACROCOUNT, 3);
    EXPECT_EQ(st.MACROFILE[1], 'a');
    EXPECT_EQ(st.MACROFILE[2], 'B');
}

namespace {

std::string extended(std::uint8_t scan) {
    // The braces build the string from two characters and so keep the leading zero byte; a C
    // string would end there and come out empty.
    return std::string{'\0', static_cast<char>(scan)};
}
const std::string Home = extended(control::ScanHome);
const std::string Ins = extended(control::ScanIns);
const std::string F2 = extended(0x3C);
const std::string F3 = extended(0x3D);
const std::string F4 = extended(0x3E);
const std::string F5 = extended(0x3F);
const std::string F10 = extended(0x44);
constexpr std::int32_t StartCs = 3600000; // 10:00, when each test begins

struct Played {
    char key;
    std::int32_t at_cs; // after StartCs
};

// Something the user does at a time: keys typed, and what else happens then (a sound ends).
struct Moment {
    std::int32_t at_cs; // after StartCs
    std::string keys;
    // live() skips an empty function, so a moment can be written as a time and its keys.
    std::function<void()> also = nullptr;
};

// The board in the current directory, where bank files and the macro file are.
struct Board : KeyLoop {
    // The base fixture is built first, so the directory is there to enter.
    support::CurrentDirectoryGuard in_dir{dir.path()};
    std::vector<Played> played;

    void SetUp() override {
        KeyLoop::SetUp();
        macro::load_macros(t.sys); // as start-up leaves a board: there is no file yet
        t.clock.set_cs(StartCs);
        // Runs as the driver starts a sound and takes the key from SOUNDNUMBER, so the loop must
        // have set that before it starts the output.
        t.driver.on_start_output = [this] {
            played.push_back(Played{static_cast<char>(st.SOUNDNUMBER), t.clock.now_cs() - StartCs});
        };
    }

    // Runs the loop through the moments in order. Time passes only in the loop's timed waits
    // and, when the loop waits with no time limit, by jumping to the next moment.
    std::optional<int> live(std::vector<Moment> moments) {
        // Index of the first moment that has not come yet. Moments are taken strictly in order, so
        // they must be listed by rising time.
        std::size_t next = 0;
        // Centiseconds until the next moment; zero or less means it is due. It reads
        // moments[next], so callers first check that one is left.
        auto due_cs = [&] { return StartCs + moments[next].at_cs - t.clock.now_cs(); };
        const auto usual_timeout = t.keyboard.on_timeout;
        auto act = [&] {
            const Moment &m = moments[next++];
            t.keyboard.push(m.keys);
            if (m.also)
                m.also();
        };
        t.keyboard.on_timeout = [&](int timeout_ms) {
            // Rounded up, so that even a wait of 1 ms moves the clock by 1 cs and the loop gets
            // on. The step then stops at the next moment if that comes sooner: in a wait of 2500
            // ms with a moment 40 cs away, the clock moves 40 and the keys arrive on time.
            const std::int32_t step_cs = (timeout_ms + 9) / 10;
            t.clock.advance_cs(next < moments.size() ? std::min(step_cs, due_cs()) : step_cs);
        };
        // A board waiting in a read has no timed wait to move the clock on.
        t.keyboard.on_read_wait = [&] {
            // This only moves the clock; the keys themselves are pushed by on_idle, which then
            // finds the moment due.
            if (next < moments.size() && due_cs() > 0)
                t.clock.advance_cs(due_cs());
        };
        t.keyboard.on_idle = [&] {
            // A pending wake goes first: the loop has to see what woke it, such as an ended sound,
            // before time moves on to the next moment.
            if (next == moments.size() || t.keyboard.woken())
                return;
            if (due_cs() <= 0) {
                // While a macro plays, the loop's own timed waits bring the clock to the moment,
                // and jumping there would skip macro keys that fall before it.
                act();
            } else if (t.macro_player.state() != macro::PlayerState::Playing) {
                t.clock.advance_cs(due_cs()); // nothing would move the clock on
                act();
            }
        };
        const std::optional<int> code = t.run([&] { control::KEYLOOP(t.sys); });
        EXPECT_EQ(next, moments.size()) << "the loop ended before every moment came";
        // The hooks refer to locals of this function, so they must be gone before it returns. The
        // timeout hook of the fixture comes back for later runs through keys().
        t.keyboard.on_idle = nullptr;
        t.keyboard.on_read_wait = nullptr;
        t.keyboard.on_timeout = usual_timeout;
        return code;
    }
    // The sound ends on its own, and the audio engine wakes the loop.
    const std::function<void()> the_sound_ends = [this] {
        // The status changes before the wake, so that the loop finds the sound over when it looks.
        t.driver.set_status(0);
        t.keyboard.wake();
    };
    std::string title() const { return t.console.row_text(1).substr(0, 60); }
    // The sounds started, as key@time: "a@0 b@100".
    std::string timeline() const {
        std::string text;
        for (const Played &p : played)
            text +=
                (text.empty() ? "" : " ") + std::string(1, p.key) + "@" + std::to_string(p.at_cs);
        return text;
    }
};

} // namespace

TEST_F(Board, FunctionKeysLoadBanksAndRingForAMissingOne) {
    // The lines of a bank file end in CR: the bank's name, its sound directory, which may be
    // empty, and then a file and a sound name for each slot from 1 on.
    dir.write_file("SOUND.2", "Kit two\r" + dir.prefix() + "\rB.VOC;second\r");
    dir.write_file("SOUND.10", "Kit ten\r\rD.VOC;tenth\r");
    keys("a");
    struct Case {
        const char *what;
        std::string key;
        int bank;
        const char *title;
        const char *slot_1;
        std::size_t bells;
    };
    // The bells are a running total: the missing SOUND.3 rings once, and loading SOUND.10 adds
    // none. After the failed F3, bank 2 keeps its number, title and files.
    const Case cases[] = {
        {"F2 loads SOUND.2",     F2,  2,  "SOUND BANK # 2  --  Kit two",  "B.VOC", 0},
        {"no SOUND.3: the bell", F3,  2,  "SOUND BANK # 2  --  Kit two",  "B.VOC", 1},
        {"F10 loads SOUND.10",   F10, 10, "SOUND BANK # 10  --  Kit ten", "D.VOC", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keys(c.key);
        EXPECT_EQ(st.SOUNDBANK, c.bank);
        EXPECT_EQ(title().substr(0, std::string(c.title).size()), c.title);
        EXPECT_EQ(st.FILENAME[1], c.slot_1);
        EXPECT_EQ(t.keyboard.bells, c.bells);
    }
    // One start and no stop: changing banks leaves the sound of key a playing.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6}));
}

TEST_F(Board, AChangedSoundTableLeavesNoSoundInTheBuffer) {
    dir.write_file("SOUND.2", "Kit two\r" + dir.prefix() + "\rB.VOC;second\r");
    struct Case {
        const char *what;
        std::string key;
        std::uint8_t last_sound;
    };
    // LASTSOUND names the key whose sound is in the buffer. A new table has to clear it, or
    // pressing a again would replay the old table's sound. F3 finds no file, so table and buffer
    // still belong together and the key stays.
    const Case cases[] = {
        {"F2 loads another bank",       F2,             base::NoKey},
        {"no SOUND.3: the table stays", F3,             'a'        },
        {"Ctrl-F1 makes the bank anew", extended(0x5E), base::NoKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keys("a");
        ASSERT_EQ(st.LASTSOUND, 'a');
        keys(c.key);
        EXPECT_EQ(st.LASTSOUND, c.last_sound);
    }
    // The key played last now plays the new table's sound, read afresh, under its name.
    keys(F2 + "a");
    EXPECT_EQ(st.LASTSOUND, 'a');
    EXPECT_EQ(status_line().substr(0, 24), "Playing sound [B.VOC] ..");
    // The letters show that B.VOC was read, although a was also the last key played before the
    // bank was loaded.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t.driver.last_voice_data), 4), "BBBB");
}

TEST_F(Board, TheNoticeOfAMacroThatCouldNotBeSavedStaysUntilTheNextKey) {
    // With the sound over at once, the ESC below has just the recording to end.
    t.driver.playing_status = 0; // every sound ends at once
    // A directory that bears the name of the temporary file makes the save fail.
    dir.make_directory("SONIKEYS.MAC.tmp");
    keys(Home + "3a\x1b");
    EXPECT_EQ(t.keyboard.bells, 1u);
    EXPECT_EQ(status_line().substr(0, 30), "Macro 3 could not be saved in ");
    // The failed save costs the file, not the macro: its one step stays in memory.
    EXPECT_EQ(t.macro_book.macro(3).steps.size(), 1u);
    keys("\t");
    EXPECT_EQ(status_line(), std::string(80, ' '));
}

TEST_F(Board, AMacroSoundAfterTheNoticeTakesTheStatusLineAndItsEndBlanksIt) {
    t.macro_book.set(1, macro::parse_macro_line("1 a:0 b:100")->macro);
    dir.make_directory("SONIKEYS.MAC.tmp");
    // Macro 1 goes on while macro 3 is recorded. The ESC at 30 ends the recording, whose save
    // fails, but not the playing macro: the notice still stands at 50, b starts at 100 as
    // recorded, and the end of b at 200 blanks the line.
    live({
        {0,   Ins + "1",  nullptr                                                      },
        {10,  Home + "3", nullptr                                                      },
        {20,  "c",        nullptr                                                      },
        {30,  "\x1b",     nullptr                                                      },
        {50,  "",         [this] { EXPECT_EQ(status_line().substr(0, 8), "Macro 3 "); }},
        {200, "",         the_sound_ends                                               },
    });
    EXPECT_EQ(timeline(), "a@0 c@20 b@100");
    EXPECT_EQ(status_line(), std::string(80, ' '));
}

// At start-up a bank that cannot be read ends the board; while it runs, one wrong key must not
// throw the user's work away: the bell rings and the bank in force stays.
TEST_F(Board, AFunctionKeyOnABankFileThatCannotBeReadRingsAndKeepsTheBank) {
    dir.write_file("SOUND.2", "Kit two\r\rB.VOC;second\r");
    dir.make_directory("SOUND.3");
    // The link names itself, so following it never reaches a file.
    fs::create_symlink("SOUND.4", dir.path() / "SOUND.4");
    fs::permissions(dir.write_file("SOUND.5", "Locked\r\rL.VOC;locked\r"), fs::perms::none);
    // A user such as root opens the file in spite of its mode. The case for it can't fail then and
    // is left out below.
    const bool root_reads_anything = std::ifstream(dir.path() / "SOUND.5").is_open();
    keys(F2);
    struct Case {
        const char *what;
        std::string key;
    };
    const Case cases[] = {
        {"a directory",    F3},
        {"a symlink loop", F4},
        {"mode 000",       F5},
    };
    std::size_t bells = 0;
    for (const Case &c : cases) {
        if (std::string_view(c.what) == "mode 000" && root_reads_anything)
            continue;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys(c.key), std::nullopt);
        // Counted here and not in the table, because a case may be skipped; each failing key rings
        // exactly once.
        EXPECT_EQ(t.keyboard.bells, ++bells);
        EXPECT_EQ(st.SOUNDBANK, 2);
        EXPECT_EQ(title().substr(0, 27), "SOUND BANK # 2  --  Kit two");
        EXPECT_EQ(st.FILENAME[1], "B.VOC");
    }
}

TEST_F(Board, HomeRecordsIntoTheChosenMacroAndInsPlaysItBackOnTime) {
    live({
        {0,   Home + "3"},
        {45,  "a"       },
        {120, "b"       },
        {200, "c"       },
        {300, "d"       },
        {350, "\x1b"    },
    });
    EXPECT_FALSE(st.MACRORECORD);
    // Times are in hundredths of a second from the digit that answered the prompt, here at 0, so
    // they equal the moments of the keys.
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "3 a:45 b:120 c:200 d:300\r\n");
    EXPECT_EQ(t.macro_book.macro(3).steps.size(), 4u);
    // b, c and d each stop the sound before them, which makes three; a found nothing to stop.
    EXPECT_EQ(t.driver.count(8), 3u); // ESC ended the recording and left the sound playing

    played.clear();
    // The clock still stands where the first run left it, and moments count from StartCs, so this
    // one must lie later than 350. Playback adds the recorded times to it: 1000 + 45 = 1045.
    live({
        {1000, Ins + "3"},
    });
    EXPECT_EQ(timeline(), "a@1045 b@1120 c@1200 d@1300");
    EXPECT_EQ(status_line().substr(0, 24), "Playing sound [D.VOC] ..");
    EXPECT_FALSE(t.macro_player.active());
}

TEST_F(Board, TheIdlePollWaitsForTheNextMacroKeyInsteadOfSpinning) {
    t.macro_book.set(1, macro::parse_macro_line("1 a:0 b:250")->macro);
    struct Case {
        const char *what;
        std::uint16_t playing_status;
        std::vector<int> waits_ms;
    };
    const std::vector<int> every_tenth_second(25, 100);
    // Both rows cover the gap of 250 cs: one wait of 2500 ms, or 25 of 100 ms. While a sound plays
    // the loop has to look at it every tenth of a second, since a repeat without end would hold
    // the macro up; with silence there is nothing to look for.
    const Case cases[] = {
        {"sounds end at once: one wait",  0,      {2500}            },
        {"a sound plays: look for loops", 0xFFFF, every_tenth_second},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.driver.playing_status = c.playing_status;
        t.keyboard.timed_waits_ms.clear();
        played.clear();
        keys(Ins + "1");
        EXPECT_EQ(t.keyboard.timed_waits_ms, c.waits_ms);
        ASSERT_EQ(played.size(), 2u);
        EXPECT_EQ(played[1].at_cs - played[0].at_cs, 250);
    }
}

TEST_F(Board, EnterEndsALoopingSoundAndTheMacroGoesOnOnceItHasEnded) {
    t.macro_book.set(5, macro::parse_macro_line("5 a:0 b:100 c:250")->macro);
    t.driver.on_start_output = [this] {
        // This replaces the board's own hook, so it has to note the sound as well. Only b repeats
        // without end, and the start of any other sound clears that again.
        played.push_back(Played{static_cast<char>(st.SOUNDNUMBER), t.clock.now_cs() - StartCs});
        t.driver.endless_repeat = st.SOUNDNUMBER == 'b';
    };
    // ENTER comes long after c was due; c then follows b's end at its recorded gap.
    live({
        {0,    Ins + "5", nullptr       },
        {5000, "\r",      nullptr       },
        {5300, "",        the_sound_ends},
    });
    // b ends at 5300 and c was recorded 250 - 100 = 150 after it, hence 5450. Without the wait c
    // would have cut b off at 250.
    EXPECT_EQ(timeline(), "a@0 b@100 c@5450");
    // The calls before it are the start of a, its stop and the start of b.
    EXPECT_EQ(t.driver.calls[3], (support::FakeDriver::Call{12, 0}));
}

// The prompt goes once answered; while the sound repeats without end the status line says
// what the macro waits for, and an ordinary sound keeps no prompt behind it either.
TEST_F(Board, InsDuringASoundTakesThePromptAwayAndSaysWhenTheMacroWaits) {
    struct Case {
        const char *what;
        bool endless;
        std::string status;
    };
    const Case cases[] = {
        {"endless",  true,
         "Macro 3 waits for the sound: ENTER ends its round, then the macro starts"},
        {"ordinary", false, ""                                                     },
    };
    // The first key comes 500 after the start, so the macro still has a wait before it when the
    // prompt has been answered.
    t.macro_book.set(3, macro::parse_macro_line("3 c:500")->macro);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the board's hook, so `played` stays empty here; the driver is told at each
        // start whether the sound repeats without end.
        t.driver.on_start_output = [this, &c] { t.driver.endless_repeat = c.endless; };
        live({
            {0,  "b",       nullptr},
            {10, Ins + "3", nullptr},
        });
        EXPECT_EQ(status_line().find("Which macro?"), std::string::npos) << status_line();
        if (c.endless) {
            // Compares the full 80 columns, so a remnant of the prompt behind the text would show.
            EXPECT_EQ(status_line(), c.status + std::string(80 - c.status.size(), ' '));
        }
        keys("\x1b"); // stops the sound and the macro
    }
}

TEST_F(Board, TheMacrosClockStandsStillWhileTheBoardWaitsForAnAnswer) {
    t.macro_book.set(1, macro::parse_macro_line("1 a:0 b:100 c:200")->macro);
    struct Case {
        const char *what;
        std::string question;
        std::string answer;
    };
    // Each question holds the loop in a read, with no timed wait to move time on; the clock gets
    // from 50 to 300 through the read hook in live().
    const Case cases[] = {
        {"the help screen",                extended(control::ScanAltH), "x"   },
        {"the macro prompt, answered ESC", Ins,                         "\x1b"},
        {"the recording prompt, given up", Home,                        "\x1b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        played.clear();
        // Moments count from StartCs, so the clock goes back there before each case.
        t.clock.set_cs(StartCs);
        live({
            {0,   Ins + "1" },
            {50,  c.question},
            {300, c.answer  },
        });
        // Open from 50 to 300: b and c come 250 later than recorded, each on its own.
        EXPECT_EQ(timeline(), "a@0 b@350 c@450");
    }
}

TEST_F(Board, AfterEnterEndsARepeatSeenLateTheNextKeyKeepsItsRecordedGap) {
    t.macro_book.set(5, macro::parse_macro_line("5 a:0 b:100 c:250")->macro);
    // The audio engine reaches b's endless repeat a third of a second into the sound, and
    // the loop sees it at its next look.
    live({
        {0,    Ins + "5", nullptr                                   },
        {130,  "",        [this] { t.driver.endless_repeat = true; }},
        {5000, "\r",      nullptr                                   },
        {5300, "",        the_sound_ends                            },
    });
    // The gap is the recorded 150 from b to c, added to the end at 5300. Keeping just what was
    // left when the repeat appeared at 130 would give 120, and c would come at 5420.
    EXPECT_EQ(timeline(), "a@0 b@100 c@5450");
}

TEST_F(Board, EscapeEndsAPlayingMacroWithoutQuitting) {
    t.macro_book.set(1, macro::parse_macro_line("1 a:0 b:500")->macro);
    struct Case {
        const char *what;
        bool sound_still_plays;
        std::vector<int> functions;
    };
    // ESC always ends the macro, and sends the stop, 8, just when a sound is playing as well.
    const Case cases[] = {
        {"between two sounds",  false, {6}   },
        {"while a sound plays", true,  {6, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.driver.calls.clear();
        played.clear();
        t.clock.set_cs(StartCs);
        std::vector<Moment> moments = {
            {0,   Ins + "1"},
            {300, "\x1b"   }
        };
        // Placed between the two moments to keep them in order of time: a ends at 200, so the ESC
        // at 300 falls into the silence before b.
        if (!c.sound_still_plays)
            moments.insert(moments.begin() + 1, Moment{200, "", the_sound_ends});
        EXPECT_EQ(live(moments), std::nullopt);
        EXPECT_EQ(timeline(), "a@0");
        EXPECT_EQ(t.driver.functions(), c.functions);
        EXPECT_FALSE(t.macro_player.active());
    }
    EXPECT_EQ(keys("\x1b"), 0); // with no macro and no sound, ESC quits as before
}

TEST_F(Board, KeysPressedDuringAMacroPlayAndInsRestartsIt) {
    t.macro_book.set(1, macro::parse_macro_line("1 a:0 b:300")->macro);
    live({
        {0,   Ins + "1"},
        {100, "c"      },
        {150, Ins + "1"},
    });
    // c plays without disturbing the macro. The second Ins starts it over: a comes at once, b 300
    // later at 450, and the b that was due at 300 never plays.
    EXPECT_EQ(timeline(), "a@0 c@100 a@150 b@450");
}

TEST_F(Board, AnEmptyMacroRingsAndEscapeAtThePromptGivesUp) {
    EXPECT_EQ(keys(Ins + "7"), std::nullopt);
    EXPECT_EQ(t.keyboard.bells, 1u);
    EXPECT_EQ(keys(Ins + "x\x1b"), std::nullopt); // this ESC answers the prompt: no quitting
    // The x at the prompt is neither a digit nor ESC: it is passed over without a bell, so the one
    // ring is still that of the empty macro 7.
    EXPECT_EQ(t.keyboard.bells, 1u);
    EXPECT_TRUE(t.driver.calls.empty());
    EXPECT_EQ(status_line().substr(0, 20), std::string(20, ' '));
}

TEST_F(Board, OnlyPressedKeysGoIntoARecording) {
    t.macro_book.set(1, macro::parse_macro_line("1 a:0 b:10")->macro);
    // Macro 1 plays a and b during the recording; both are heard, but neither was pressed, so the
    // file gets c alone.
    live({
        {0,  Home + "4"},
        {5,  Ins + "1" },
        {50, "c"       },
        {60, "\x1b"    },
    });
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "4 c:50\r\n"); // macro 1 lives in memory only
    EXPECT_EQ(timeline(), "a@5 b@15 c@50");
}

// Keys from outside the terminal (a pad, a key binding) share the typed keys' queue: they
// play, go into a recording with their own time and answer a prompt, but never act as ESC.
struct OutsideBoard : Board {
    support::ScriptedKeySource outside;
    void SetUp() override {
        Board::SetUp();
        // Added after the board is set up; from here on the loop reads these keys along with the
        // typed ones.
        t.keyboard.add_source(outside);
    }
    std::function<void()> send(std::string keys) {
        // The keys are captured by value, because live() calls this long after send() has
        // returned.
        return [this, keys] { outside.push(keys); };
    }
};

TEST_F(OutsideBoard, OutsideKeysAreRecordedWithTheirTimeAndAnswerThePrompt) {
    // Home, the digit, a and c come from outside; b is typed, and so is the closing ESC, since one
    // from outside would not end the recording. The digit comes at 3, so a is kept as 45 - 3 = 42,
    // while the timeline still shows it at 45.
    live({
        {0,          "",  send(Home)},
        {3,          "",             send("3")},
        {45, "",send("a")},
        {120,        "b"          },
        {200,        "", send("c")},
        {250,        "\x1b" },
    });
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "3 a:42 b:117 c:197\r\n"); // timed from the answer
    EXPECT_EQ(timeline(), "a@45 b@120 c@200");
}

TEST_F(OutsideBoard, NothingFromOutsideActsAsEscape) {
    struct Case {
        const char *what;
        std::vector<Moment> moments;
        bool recording_after;
        const char *macro_file; // nullptr: none written
    };
    // In the third case the prompt outlives the ESC at 5 and takes the 6 at 8, so b at 30 is kept
    // as 22. In the last one 27 is the second byte of an extended key and must not be read as ESC.
    const std::vector<Case> cases = {
        {"with nothing playing the board does not quit",         {{0, "", send("\x1b")}}, false, nullptr     },
        {"a recording goes on",
         {{0, Home + "5"}, {10, "", send("a\x1b")}, {20, "", send("\x1b")}},
         true,                                                                                   nullptr     },
        {"the prompt keeps waiting for a digit",
         {{0, Home}, {5, "", send("\x1b")}, {8, "", send("6")}, {30, "b\x1b"}},
         false,                                                                                  "6 b:22\r\n"},
        {"an extended key whose scan code is 27 is taken whole",
         {{0, "", send({'\0', 27})}},
         false,                                                                                  nullptr     },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case, because the second leaves a recording running and the third
        // writes a file.
        fs::remove(dir.path() / "SONIKEYS.MAC");
        st.MACRORECORD = false;
        played.clear();
        t.clock.set_cs(StartCs);
        EXPECT_EQ(live(c.moments), std::nullopt);
        EXPECT_EQ(st.MACRORECORD, c.recording_after);
        if (c.macro_file != nullptr)
            EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), c.macro_file);
        else
            EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAC"));
        // The ESCs were taken from the queue and dropped, not left there for a later read.
        EXPECT_EQ(outside.waiting(), 0u);
    }
}

// A MIDI input that a test hits pads on: while learning, a pad is kept and announced.
class FakeMidi final : public remote::MidiPort {
public:
    explicit FakeMidi(support::ScriptedKeySource &pads) : pads_(pads) {}
    std::string reason;
    bool learning = false;
    // Empty until set_map() is called, so a test can tell a map without bindings from one that was
    // never handed over.
    std::optional<remote::MidiMap> map;

    std::string unavailable_reason() const override { return reason; }
    void set_learning(bool on) override { learning = on; }
    // Hands the pad over and forgets it, so one hit is learned once.
    std::optional<remote::Trigger> take_learned() override { return std::exchange(learned_, {}); }
    void set_map(remote::MidiMap m) override { map = std::move(m); }
    void hit(remote::Trigger trigger) {
        if (!learning)
            return;
        // Kept before it is announced: the scan code pushed next tells the loop that a pad is
        // there to be fetched with take_learned(). Hits outside learning are dropped above and
        // announce nothing.
        learned_ = trigger;
        pads_.push(std::string{'\0', static_cast<char>(remote::ScanMidiLearned)});
    }

private:
    support::ScriptedKeySource &pads_;
    std::optional<remote::Trigger> learned_;
};

struct Learning : OutsideBoard {
    // Pads share the outside source of the base fixture, which is built before this member.
    FakeMidi midi{outside};
    const std::string AltM = extended(control::ScanAltM);
    void SetUp() override {
        OutsideBoard::SetUp();
        t.sys.midi = &midi;
    }
    std::function<void()> hit(remote::TriggerKind kind, int number) {
        // Captured by value for the same reason as in send(): the hit happens when its moment
        // comes.
        return [this, kind, number] { midi.hit({kind, number}); };
    }
};

TEST_F(Learning, APadThenABoardKeyIsWrittenAtOnceAndHandedToTheInput) {
    dir.write_file("SONIKEYS.MAP", "# my pads\r\nnote 44 c\r\nbroken line\r\n");
    live({
        {0,    AltM},
        {1,    "a" }, // no pad: passed over, and nothing plays
        {2,    "",   hit(remote::TriggerKind::Note, 44)},
        {3, "k"    },
    });
    // The line of note 44 changes in place, while the comment and the line that doesn't parse are
    // kept as they were.
    EXPECT_EQ(dir.read_file("SONIKEYS.MAP"), "# my pads\r\nnote 44 k\r\nbroken line\r\n");
    EXPECT_EQ(status_line().substr(0, 50), "MIDI learn: note 44 plays k, saved in SONIKEYS.MAP");
    EXPECT_FALSE(midi.learning);
    ASSERT_TRUE(midi.map);
    // One binding: k has replaced c for note 44 instead of joining it, and the broken line gave
    // none.
    ASSERT_EQ(midi.map->bindings.size(), 1u);
    EXPECT_EQ(midi.map->bindings[0].codes, std::vector<std::uint8_t>{'k'});
    // Neither a before the pad nor k after it was played.
    EXPECT_EQ(timeline(), "");
}

TEST_F(Learning, EscapeGivesUpAtEitherStepAndABoardWithoutMidiSaysWhy) {
    struct Case {
        const char *what;
        std::vector<Moment> moments;
        std::string status; // the start of the status line after
    };
    const std::vector<Case> cases = {
        {"ESC before the pad",                       {{0, AltM}, {5, "\x1b"}},     std::string(40, ' ')},
        {"ESC before the key",
         {{0, AltM}, {1, "", hit(remote::TriggerKind::Control, 80)}, {5, "\x1b"}},
         std::string(40,                                                                           ' ')},
        {"ESC from the controller's side is no ESC",
         {{0, AltM},
          {1, "", send("\x1b")},
          {2, "", hit(remote::TriggerKind::Program, 3)},
          {5, "\x1b"}},
         std::string(40,                                                                           ' ')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.clock.set_cs(StartCs);
        // This is what tests the third case: had the outside ESC ended the learning at 1, the pad
        // at 2 would be dropped, and the typed ESC at 5 would find an idle board and quit with
        // code 0.
        EXPECT_EQ(live(c.moments), std::nullopt);
        EXPECT_EQ(status_line().substr(0, c.status.size()), c.status);
        EXPECT_FALSE(midi.learning);
        EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAP"));
    }
    midi.reason = "no sequencer (/dev/snd/seq: No such file or directory)";
    // The clock stands at 5 from the last case, so the moment at 0 counts as due and comes at
    // once.
    live({
        {0, AltM}
    });
    EXPECT_EQ(status_line().substr(0, 63),
              "No MIDI: no sequencer (/dev/snd/seq: No such file or directory)");
    EXPECT_FALSE(midi.learning);
}

TEST_F(Board, HomeDuringARecordingKeepsItAndStartsTheNext) {
    live({
        {0,  Home + "1"},
        {10, "a"       },
        {20, Home + "2"},
        {30, "b"       },
        {40, "\x1b"    },
    });
    // Home at 20 saves macro 1 and asks anew; b at 30 is timed from the new answer, so 30 - 20 =
    // 10.
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:10\r\n2 b:10\r\n");
}

TEST_F(Board, MacrosOutliveTheRun) {
    live({
        {0,  Home + "2"},
        {10, "a"       },
        {30, "b"       },
        {40, "\x1b"    },
    });
    // A second system that shares just the directory with the first, so whatever it plays must
    // have come from the file.
    TestSystem next_run;
    prepare_board(next_run, dir);
    macro::load_macros(next_run.sys);
    next_run.clock.set_cs(StartCs);
    std::string keys_played;
    next_run.driver.on_start_output = [&] {
        keys_played.push_back(static_cast<char>(next_run.state.SOUNDNUMBER));
    };
    next_run.keyboard.push(Ins + "2");
    next_run.run([&] { control::KEYLOOP(next_run.sys); });
    EXPECT_EQ(keys_played, "ab");
    // The macro was recorded as a:10 b:30, and the run is over once b has started.
    EXPECT_EQ(next_run.clock.now_cs() - StartCs, 30);
}

// Start-up reads no macro file that is not there under the board's own name, since learning
// that it is there in no case costs a listing of the directory: the first key that uses
// macros reads it then, in any case.
TEST_F(Board, TheFirstKeyThatUsesMacrosReadsTheFileStartUpLeftUnread) {
    struct Case {
        const char *what;
        std::string keys;
        std::string played;
    };
    const Case cases[] = {
        {"Ins plays the file's macro",                Ins + "2",                   "ab" },
        {"Home, and Ins then plays the file's macro", Home + "3c\x1b" + Ins + "2", "cab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case in lower case, while the board's own name is SONIKEYS.MAC.
        dir.write_file("sonikeys.mac", "2 a:0 b:30\n");
        TestSystem run;
        // load_macros() isn't called for this run, so the file is still unread when the first key
        // comes.
        prepare_board(run, dir);
        run.clock.set_cs(StartCs);
        std::string keys_played;
        run.driver.on_start_output = [&] {
            keys_played.push_back(static_cast<char>(run.state.SOUNDNUMBER));
        };
        run.keyboard.push(c.keys);
        run.run([&] { control::KEYLOOP(run.sys); });
        EXPECT_EQ(keys_played, c.played);
    }
    // Left by the second case. Home read the file before anything was saved, so macro 2 is still
    // there; the new line went into the file under its lower-case name and ends in LF like the
    // line before it.
    EXPECT_EQ(dir.read_file("sonikeys.mac"), "2 a:0 b:30\n3 c:0\n");
}

TEST_F(Board, ACorruptMacroFileStopsNothingAndItsLinesSurviveASave) {
    const std::string corrupt = "garbage\r\n"
                                "3 a:0 zz\r\n"
                                "1 b:0\r\n"
                                "\x01\xff\x1a\r\n";
    dir.write_file("SONIKEYS.MAC", corrupt);
    // Read again, since the load during set-up ran before this file was written.
    macro::load_macros(t.sys);
    live({
        {0,  Ins + "3" }, // did not parse: no macro 3
        {10, Ins + "1" },
        {20, Home + "2"},
        {30, "c"       },
        {40, "\x1b"    },
    });
    // The ring is for macro 3: its a:0 is well formed, but the zz after it spoils the whole line,
    // so there is nothing to play.
    EXPECT_EQ(t.keyboard.bells, 1u);
    EXPECT_EQ(timeline(), "b@10 c@30");
    // The lines that don't parse come back byte for byte and in their place, with the new macro
    // added after them.
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), corrupt + "2 c:10\r\n");
}
