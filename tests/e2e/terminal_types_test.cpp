// The board on terminals as users have them: TERM values this machine may not describe,
// terminals without an alternate screen, hang-ups that no SIGHUP reports, redirected runs,
// and what is left for the shell at the end. Every scenario runs under each terminal type.
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string UseHelp = "Use the parameter ? for help.";
const std::string ValidParameters = "Valid parameters:  ";

struct TerminalCase {
    const char *name; // for the test's name
    const char *term;
    // The terminal honours the alternate screen. GNU screen ignores it unless told otherwise.
    bool alternate_screen;
    std::map<std::string, std::string> env;
    int colours; // of the description the board uses: 0, 8 or 16 and more
    // The machine has no description of TERM: the board stands in one and says so.
    bool stand_in;
};

// An invented name, so that no terminfo this machine may hold can describe it.
constexpr const char *InventedTerm = "sonikeys-invented-terminal";

const TerminalCase Terminals[] = {
    {"xterm_256color", "xterm-256color", true,  {},                                    256, false},
    {"xterm",          "xterm",          true,  {},                                    8,   false},
    {"screen",         "screen",         false, {{"STY", "4242.pts-0.sonikeys"}},      8,   false},
    {"tmux_256color",  "tmux-256color",  true,  {{"TMUX", "/tmp/tmux-0/default,1,0"}}, 256, false},
    {"linux",          "linux",          true,  {},                                    8,   false},
    {"vt100",          "vt100",          true,  {},                                    0,   false},
    {"unknown",        InventedTerm,     true,  {},                                    256, true },
};

// gtest names the case in a failure's message.
void PrintTo(const TerminalCase &terminal, std::ostream *out) {
    *out << "TERM=" << terminal.term;
}

Launch on_terminal(const TerminalCase &terminal, Launch launch) {
    launch.env["TERM"] = terminal.term;
    launch.unset_env.push_back("TMUX");
    launch.unset_env.push_back("STY");
    for (const auto &[name, value] : terminal.env)
        launch.env[name] = value;
    launch.alternate_screen = terminal.alternate_screen;
    return launch;
}

// The program started by a shell line that sets up its descriptors or signals first.
Launch through_shell(Launch launch, const std::string &before, const std::string &redirections) {
    std::vector<std::string> args = {"-c", before + "exec \"$0\" \"$@\" " + redirections,
                                     launch.program};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    launch.program = "/bin/sh";
    launch.args = std::move(args);
    return launch;
}

std::string stand_in_note(const std::string &term) {
    return "SONIKEYS: TERM=" + term + " is unknown here; used xterm-256color.";
}

bool screen_is_blank(const PtyHarness &term) {
    for (int row = 1; row <= term.rows(); ++row)
        if (!term.row_text(row).empty())
            return false;
    return true;
}

bool all_in_default_colours(const PtyHarness &term) {
    for (int row = 1; row <= term.rows(); ++row)
        for (int col = 1; col <= term.cols(); ++col)
            if (term.cell(row, col).bg_ansi != -1 || term.cell(row, col).fg_ansi != -1)
                return false;
    return true;
}

// Colour parameters of every SGR sequence in `bytes`.
std::vector<int> colour_parameters(const std::string &bytes) {
    std::vector<int> colours;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || bytes[end] != 'm')
            continue;
        const std::string params = bytes.substr(at + 2, end - at - 2);
        std::size_t start = 0;
        while (start < params.size()) {
            const std::size_t stop = std::min(params.find(';', start), params.size());
            if (stop > start) {
                const int value = std::stoi(params.substr(start, stop - start));
                if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107))
                    colours.push_back(value);
            }
            start = stop + 1;
        }
    }
    return colours;
}

class OnTerminal : public testing::TestWithParam<TerminalCase> {
protected:
    void SetUp() override { dir_.write_driver(); }

    Launch board(std::vector<std::string> args = {}) {
        return on_terminal(GetParam(), sonikeys(dir_, std::move(args)));
    }

    ScratchDir dir_;
};

// Any TERM: the board draws and takes keys at once; where the machine has no description
// of TERM a stand-in draws it, and one line says so once the board has ended.
TEST_P(OnTerminal, TheBoardDrawsTakesKeysAndSaysWhenADescriptionStoodIn) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
    term.press(Key::Tab); // acts without Enter: the terminal is in raw mode
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    if (GetParam().stand_in) {
        EXPECT_EQ(term.row_text(2), stand_in_note(GetParam().term)) << term.dump();
    } else {
        EXPECT_FALSE(term.screen_contains("SONIKEYS")) << term.dump();
    }
}

// Terminals without an alternate screen (the Linux console, vt100, GNU screen's defaults):
// the end leaves what the board's own end leaves, not the board under the prompt.
TEST_P(OnTerminal, EscLeavesABlankScreenInDefaultColoursWithTheCursorOnTheSecondRow) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    // The stand-in's note, where there is one, follows on the second row.
    const bool noted = GetParam().stand_in;
    for (int row = 1; row <= term.rows(); ++row) {
        if (!noted || row != 2) {
            EXPECT_EQ(term.row_text(row), "") << term.dump();
        }
    }
    EXPECT_TRUE(all_in_default_colours(term)) << term.dump();
    EXPECT_EQ(term.cursor().row, noted ? 3 : 2);
    EXPECT_EQ(term.cursor().col, 1);
}

TEST_P(OnTerminal, ASignalEndLeavesABlankScreen) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
    term.signal(SIGTERM);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_TRUE(screen_is_blank(term)) << term.dump();
    EXPECT_TRUE(term.cursor_visible());
}

// A hang-up that no SIGHUP reports (ignored here, as under nohup) ends the board as SIGHUP
// would, even while a sound repeats without end.
TEST_P(OnTerminal, AHangUpEndsTheBoardAsSighupDoesEvenWhileASoundRepeats) {
    dir_.write("SOUND.1", bank_file({"Loop", "", "LOOP.VOC;Endless"}));
    dir_.write("LOOP.VOC", endless_square_wave_voc(0.25));
    const Launch launch =
        on_terminal(GetParam(), sonikeys_heard(dir_, dir_.path() / "heard.raw", {"/B1"}));
    PtyHarness term(through_shell(launch, "trap '' HUP; ", ""));
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
    term.send("a");
    ASSERT_TRUE(term.wait_until([](const PtyHarness &t) {
        return t.row_text(25) == playing_notice("LOOP.VOC");
    })) << term.dump();
    term.hang_up();
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << "still playing for a terminal that is gone";
    EXPECT_EQ(status->signal, SIGHUP);
}

// With standard output or input redirected, the board draws on the controlling terminal and
// reads its keys there, in raw mode, so that Ctrl-C is a key like any other.
TEST_P(OnTerminal, RedirectedRunsDrawOnTheControllingTerminal) {
    struct Redirection {
        const char *what;
        const char *redirections;
    };
    const Redirection redirections[] = {
        {"standard output to a file",  "> out.txt"  },
        {"standard input from a file", "< /dev/null"},
        {"standard input closed",      "<&-"        },
    };
    for (const Redirection &redirected : redirections) {
        SCOPED_TRACE(redirected.what);
        PtyHarness term(through_shell(board(), "", redirected.redirections));
        ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
        term.press(Key::CtrlC);
        term.press(Key::Tab);
        ASSERT_TRUE(wait_for_wide_board(term)) << "Ctrl-C ended the board\n" << term.dump();
        term.press(Key::Esc);
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_EQ(status->shell_status(), 0);
        EXPECT_EQ(dir_.read("out.txt"), "") << "nothing left to print after ESC";
    }
}

TEST_P(OnTerminal, WithOutputRedirectedTheHelpListingGoesThereAsPlainText) {
    PtyHarness term(through_shell(board({"/?"}), "", "> out.txt"));
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    const std::string out = dir_.read("out.txt");
    EXPECT_NE(out.find(ValidParameters), std::string::npos) << out;
    EXPECT_NE(out.find(UseHelp), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

// After a parameter error the board runs; at its end the shell keeps which argument was wrong
// and the hint, not a trimmed copy of the board.
TEST_P(OnTerminal, AfterAParameterErrorTheShellKeepsTheErrorAndTheHint) {
    PtyHarness term(board({"c:\\sb"}));
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    const auto error = term.find("Parameter error: c:\\sb");
    ASSERT_TRUE(error) << term.dump();
    EXPECT_EQ(term.row_text(error->row), "Parameter error: c:\\sb") << term.dump();
    EXPECT_EQ(term.row_text(error->row + 1), "") << term.dump();
    EXPECT_EQ(term.row_text(error->row + 2), UseHelp) << term.dump();
    EXPECT_FALSE(term.screen_contains("SOUND BANK #")) << term.dump();
    EXPECT_FALSE(term.screen_contains("Exits program")) << term.dump();
}

// The printed help listing uses only the colours the terminal has, and stands as full rows
// of the board's width, so that no ragged bars show on a light background.
TEST_P(OnTerminal, TheHelpListingPrintsInTheTerminalsColoursAsFullRows) {
    Launch launch = board({"/?"});
    launch.cols = 100;
    PtyHarness term(launch);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    const auto first = term.find("For Sound Blaster versions");
    const auto last = term.find(UseHelp);
    ASSERT_TRUE(first && last) << term.dump();
    const std::vector<int> colours = colour_parameters(term.output());
    const int colour_count = GetParam().colours;
    for (const int colour : colours) {
        SCOPED_TRACE(colour);
        EXPECT_FALSE(colour_count < 16 && colour >= 90) << "a colour the terminal lacks";
    }
    if (colour_count == 0) {
        EXPECT_TRUE(colours.empty());
        return;
    }
    for (int row = first->row; row <= last->row; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(term.cell(row, 1).bg_ansi, 0) << "black from the first column";
        EXPECT_EQ(term.cell(row, 80).bg_ansi, 0) << "to the board's last";
        EXPECT_EQ(term.cell(row, 81).bg_ansi, -1) << "the terminal's own beyond it";
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, OnTerminal, testing::ValuesIn(Terminals),
                         [](const testing::TestParamInfo<TerminalCase> &each) {
                             return std::string(each.param.name);
                         });

TEST(AnyTerm, UnsetOrEmptyTermDrawsWithAStandInAndSaysSo) {
    struct Case {
        const char *what;
        bool unset;
        const char *note;
    };
    const Case cases[] = {
        {"unset", true,  "SONIKEYS: TERM is not set; used xterm-256color."},
        {"empty", false, "SONIKEYS: TERM is empty; used xterm-256color."  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write_driver();
        Launch launch = sonikeys(dir);
        launch.env.erase("TERM");
        if (c.unset)
            launch.unset_env.push_back("TERM");
        else
            launch.env["TERM"] = "";
        PtyHarness term(launch);
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        term.press(Key::Esc);
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_EQ(status->shell_status(), 0);
        EXPECT_EQ(term.row_text(2), c.note) << term.dump();
    }
}

// A terminal that cannot place the cursor cannot show the board: one line says so and the
// run ends with a code of its own, without a byte of screen control.
TEST(AnyTerm, ADumbTerminalGetsOneLineAndAnExitCodeOfItsOwn) {
    ScratchDir dir;
    dir.write_driver();
    PtyHarness term(sonikeys(dir,
                             {
    },
                             {{"TERM", "dumb"}}));
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 69);
    EXPECT_EQ(term.row_text(1),
              "SONIKEYS needs a terminal that can place the cursor; TERM=dumb cannot.")
        << term.dump();
    EXPECT_EQ(term.row_text(2), "") << term.dump();
    EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << term.output();
}

TEST(AnyTerm, TheHelpListingOnADumbTerminalOrIntoAPipeIsPlainText) {
    ScratchDir dir;
    PtyHarness term(sonikeys(dir,
                             {
                                 "/?"
    },
                             {{"TERM", "dumb"}}));
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
    EXPECT_TRUE(term.screen_contains(ValidParameters + "SONIKEYS")) << term.dump();
    EXPECT_TRUE(term.screen_contains(UseHelp)) << term.dump();
    EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << term.output();

    const PipedRun run = run_piped(sonikeys(dir, {"/?"}), "");
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.status->shell_status(), 0);
    EXPECT_NE(run.out.find(ValidParameters), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
}

// Without any terminal, a closed standard input is an input that has ended: the run ends.
TEST(AnyTerm, WithoutATerminalAClosedInputEndsTheRun) {
    ScratchDir dir;
    dir.write_driver();
    const PipedRun run = run_piped(through_shell(sonikeys(dir), "", "<&-"), "");
    ASSERT_TRUE(run.status) << "still running with its input closed";
    EXPECT_EQ(run.status->shell_status(), 0) << run.err;
}

} // namespace
} // namespace e2e
