#include "control/key_loop.h"

#include "support/temp_directory.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

using control::ExtendedAction;
using control::KeyAction;
using support::TempDirectory;
using support::TestSystem;

TEST(KeyDispatch, EachKeyHasOneAction) {
    struct Case {
        std::uint8_t key;
        KeyAction action;
    };
    const Case cases[] = {
        {' ', KeyAction::Stop         },
        {13,  KeyAction::EndLoop      },
        {9,   KeyAction::SwitchForm   },
        {8,   KeyAction::PauseContinue},
        {27,  KeyAction::Escape       },
        {0,   KeyAction::Extended     },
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
    EXPECT_EQ(control::action_for_scan_code(0x23), ExtendedAction::Help);
    EXPECT_EQ(control::action_for_scan_code(0x5E), ExtendedAction::AutoDefine);
    for (const int scan : {0x3B, 0x47, 0x52, 0x48, 0x54, 0x24})
        EXPECT_EQ(control::action_for_scan_code(static_cast<std::uint8_t>(scan)),
                  ExtendedAction::None)
            << scan;
}

namespace {

struct KeyLoop : ::testing::Test {
    TempDirectory dir;
    TestSystem t;
    control::ProgramState &st = t.state;

    void SetUp() override {
        st.MAXSOUNDSIZE = 4096;
        st.SOUND = t.heap.allocate(4096);
        st.SOUNDDIRECTORY = dir.prefix();
        st.SOUNDNUMBER = 'a';
        st.LASTSOUND = control::NoKey;
        st.SCREEN = true;
        st.CH = control::NoKey;
        st.FILENAME[1] = "A.VOC";
        st.FILENAME[2] = "B.VOC";
        dir.write_file("A.VOC", std::string(100, 'a'));
        dir.write_file("B.VOC", std::string(100, 'b'));
        t.driver.set_status_word(&st.VOCSTATUSWORD);
        t.driver.calls.clear();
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
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 8}));
    EXPECT_EQ(keys("\x1b"), 0);
}

TEST_F(KeyLoop, APausedSoundCountsAsPlayingForEscape) {
    EXPECT_EQ(keys("a\b\x1b"), std::nullopt);
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 10, 8}));
}

TEST_F(KeyLoop, EnterEndsALoopOnlyWhileASoundPlays) {
    keys("\r");
    EXPECT_TRUE(t.driver.calls.empty());
    keys("a\r");
    EXPECT_EQ(t.driver.calls.back(), (support::FakeDriver::Call{12, 0}));
}

TEST_F(KeyLoop, SpaceStopsEvenWhenNothingPlays) {
    keys(" ");
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{8}));
}

TEST_F(KeyLoop, BackspaceAlternatesNoticesForTheCurrentKey) {
    t.keyboard.push("a\b");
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
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 10, 8, 6, 11}));
}

TEST_F(KeyLoop, TheStatusLineIsBlankWheneverNothingPlays) {
    t.keyboard.push("a");
    int idle_checks = 0;
    t.keyboard.on_idle = [&] {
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
    EXPECT_EQ(idle_checks, 2);
}

TEST_F(KeyLoop, TabSwitchesTheListForm) {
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
    keys("");
    EXPECT_EQ(st.SOUNDBANKNAME, "Auto Defined");
    EXPECT_EQ(t.text(1, 1, 32), "SOUND BANK # 0  --  Auto Defined");
}

TEST_F(KeyLoop, OtherExtendedKeysAreTakenWholeAndDoNothing) {
    for (const int scan : {0x3B, 0x47, 0x52, 0x48, 0x61})
        t.keyboard.push_extended(static_cast<std::uint8_t>(scan));
    keys("");
    EXPECT_TRUE(t.driver.calls.empty());
    EXPECT_EQ(st.CH, control::NoKey);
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
    EXPECT_EQ(t.bg(40, 20), screen::BLUE);
    EXPECT_EQ(t.text(41, 20, 2), "S:");
}

TEST_F(KeyLoop, OnlySoundKeysAreRecordedDuringARecording) {
    st.MACRORECORD = true;
    st.MACROCOUNT = 1;
    st.STARTTIMER = 0;
    keys("a\tx\bB");
    EXPECT_EQ(st.MACROCOUNT, 3);
    EXPECT_EQ(st.MACROFILE[1], 'a');
    EXPECT_EQ(st.MACROFILE[2], 'B');
}
