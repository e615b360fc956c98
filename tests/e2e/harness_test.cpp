/*
 * Tests the pty harness itself, so that the other end-to-end tests can rely on what it reports.
 * Nearly all tests start a small probe program whose first argument picks what it does: print
 * bytes, echo keys, show its environment, exit or ignore signals. The harness runs it on a
 * pseudo-terminal, turns its output into a screen of cells and keeps the raw bytes as well. A test
 * waits for a text or for the exit, since output is complete only then, and compares what the
 * harness read with what the probe was told to do.
 */
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {
namespace {

// The path of the probe comes from the build as a macro. Environment and directory keep the
// defaults of Launch unless the caller changes them before starting the harness.
Launch probe(std::vector<std::string> args) {
    Launch launch;
    launch.program = PTY_PROBE_BINARY;
    launch.args = std::move(args);
    return launch;
}

// Colours are DOS numbers from 0 to 15, while bold and blink are expected as flags of their own
// beside them.
struct ColourCase {
    const char *what;
    const char *sgr;
    int fg;
    int bg;
    bool bold;
    bool blink;
};

// DOS and ANSI number the colours with the red and blue bits swapped: ANSI red 1 is DOS 4, ANSI
// cyan 6 is DOS 3, and green 2 stays. Bright colours add 8, so code 91, bright red, becomes 4 + 8
// = 12.
TEST(PtyHarness, ReadsColoursBackAsDosNumbers) {
    // Bold lifts a foreground below 8 by 8, so brown 6 shows as 14, while 15 stays as it is; the
    // background is not affected. Where a sequence sets no colour, the terminal's defaults of 7 on
    // 0 are expected.
    const ColourCase cases[] = {
        {"black on light gray",                   "\x1b[30;47m",           0,  7, false, false},
        {"ANSI red is DOS red",                   "\x1b[31m",              4,  0, false, false},
        {"ANSI yellow is DOS brown",              "\x1b[33m",              6,  0, false, false},
        {"blue on red",                           "\x1b[34;41m",           1,  4, false, false},
        {"ANSI cyan is DOS cyan",                 "\x1b[36m",              3,  0, false, false},
        {"bright black is dark gray",             "\x1b[90m",              8,  0, false, false},
        {"bright red is light red",               "\x1b[91m",              12, 0, false, false},
        {"bright yellow is yellow",               "\x1b[93m",              14, 0, false, false},
        {"bright blue is light blue",             "\x1b[94m",              9,  0, false, false},
        {"bright cyan is light cyan",             "\x1b[96m",              11, 0, false, false},
        {"white on blue",                         "\x1b[97;44m",           15, 1, false, false},
        {"brown background",                      "\x1b[43m",              7,  6, false, false},
        {"bold red shows as light red",           "\x1b[1;31m",            12, 0, true,  false},
        {"bold brown shows as yellow",            "\x1b[1;33m",            14, 0, true,  false},
        {"bold black shows as dark gray",         "\x1b[1;30m",            8,  0, true,  false},
        {"bold stays bright when already bright", "\x1b[1;97m",            15, 0, true,  false},
        {"256-colour index 11",                   "\x1b[38;5;11m",         14, 0, false, false},
        {"256-colour cyan on brown",              "\x1b[38;5;6;48;5;3m",   3,  6, false, false},
        {"direct colour near bright yellow",      "\x1b[38;2;255;255;80m", 14, 0, false, false},
        {"blinking white on black",               "\x1b[5;97;40m",         15, 0, false, true },
        {"reverse swaps the colours",             "\x1b[7;31;44m",         1,  4, false, false},
        {"terminal defaults",                     "",                      7,  0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtyHarness term(probe({"print", std::string(c.sgr) + "X"}));
        ASSERT_TRUE(term.wait_exit());
        const Cell cell = term.cell(1, 1);
        EXPECT_EQ(cell.glyph, "X");
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_EQ(cell.bg, c.bg);
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.blink, c.blink);
    }
}

// A default background and an explicit black one both read as DOS 0, so only the ANSI fields tell
// them apart: -1 stands for a colour the program never set.
TEST(PtyHarness, TellsDefaultColoursFromExplicitOnes) {
    PtyHarness term(probe({"print", "d\x1b[30;40mb"}));
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.cell(1, 1).fg_ansi, -1);
    EXPECT_EQ(term.cell(1, 1).bg_ansi, -1);
    EXPECT_EQ(term.cell(1, 2).fg_ansi, 0);
    EXPECT_EQ(term.cell(1, 2).bg_ansi, 0);
}

TEST(PtyHarness, ReadsGlyphsRowsAndWrappedText) {
    // Exactly one row of 80 digits, so the text after it must wrap. Column c holds the digit (c -
    // 1) % 10, which puts 8 in column 79 and 9 in column 80.
    std::string digits;
    for (int i = 0; i < 80; ++i) {
        digits += static_cast<char>('0' + i % 10);
    }
    // The sequence puts the cursor at row 3, column 5. The blanks after the word are there to show
    // that row_text drops them while keeping the four in front.
    PtyHarness term(probe({"print", "\x1b[3;5H\xe2\x86\x90 arrow   \r\n" + digits + "XYZ12"}));
    ASSERT_TRUE(term.wait_exit());

    EXPECT_EQ(term.cell(3, 5).glyph, "\xe2\x86\x90");
    EXPECT_EQ(term.cell(3, 4).glyph, " ");
    EXPECT_EQ(term.text(3, 5, 7), "\xe2\x86\x90 arrow");
    EXPECT_EQ(term.row_text(3), "    \xe2\x86\x90 arrow");
    EXPECT_EQ(term.row_text(4), digits);
    EXPECT_EQ(term.row_text(5), "XYZ12");
    EXPECT_EQ(term.row_text(1), "");
    EXPECT_EQ(term.text(4, 79, 4), "89XY") << "reading runs on at the next row";
    // Column 82 is 80 + 2, so reading starts in column 2 of row 5, at the Y.
    EXPECT_EQ(term.text(4, 82, 3), "YZ1") << "a start past the last column";

    const auto across_margin = term.find("9XYZ");
    ASSERT_TRUE(across_margin);
    EXPECT_EQ(across_margin->row, 4);
    EXPECT_EQ(across_margin->col, 80);
    const auto after_glyph = term.find("arrow");
    ASSERT_TRUE(after_glyph);
    // Columns count cells: the glyph is in 5, the blank in 6 and the word from 7. Counting the
    // glyph's three bytes would give 9.
    EXPECT_EQ(after_glyph->col, 7);
    EXPECT_FALSE(term.screen_contains("not there"));

    const std::string screen = term.screen_text();
    // Each of the two blank rows gives only its line end, and row 3 begins with a blank.
    EXPECT_EQ(screen.substr(0, 3), "\n\n ");
}

// The bytes are written as the probe echoes them, in hex with a blank before each one. The two
// columns are for the terminal's normal and application cursor key modes.
struct KeyCase {
    Key key;
    const char *name;
    const char *normal;
    const char *application;
};

// Only Home, End and the arrows change with the mode, from ESC [ to ESC O; the other keys must
// send the same bytes in both passes.
TEST(PtyHarness, PressesKeysAsAnXtermSendsThem) {
    const KeyCase cases[] = {
        {Key::Esc,       "Esc",       " 1b",                " 1b"               },
        {Key::Enter,     "Enter",     " 0d",                " 0d"               },
        {Key::Tab,       "Tab",       " 09",                " 09"               },
        {Key::Backspace, "Backspace", " 7f",                " 7f"               },
        {Key::Space,     "Space",     " 20",                " 20"               },
        {Key::CtrlC,     "Ctrl-C",    " 03",                " 03"               },
        {Key::AltH,      "Alt-H",     " 1b 68",             " 1b 68"            },
        {Key::F1,        "F1",        " 1b 4f 50",          " 1b 4f 50"         },
        {Key::F2,        "F2",        " 1b 4f 51",          " 1b 4f 51"         },
        {Key::F3,        "F3",        " 1b 4f 52",          " 1b 4f 52"         },
        {Key::F10,       "F10",       " 1b 5b 32 31 7e",    " 1b 5b 32 31 7e"   },
        {Key::CtrlF1,    "Ctrl-F1",   " 1b 5b 31 3b 35 50", " 1b 5b 31 3b 35 50"},
        {Key::Ins,       "Ins",       " 1b 5b 32 7e",       " 1b 5b 32 7e"      },
        {Key::Del,       "Del",       " 1b 5b 33 7e",       " 1b 5b 33 7e"      },
        {Key::PageUp,    "PageUp",    " 1b 5b 35 7e",       " 1b 5b 35 7e"      },
        {Key::PageDown,  "PageDown",  " 1b 5b 36 7e",       " 1b 5b 36 7e"      },
        {Key::Home,      "Home",      " 1b 5b 48",          " 1b 4f 48"         },
        {Key::End,       "End",       " 1b 5b 46",          " 1b 4f 46"         },
        {Key::Up,        "Up",        " 1b 5b 41",          " 1b 4f 41"         },
        {Key::Down,      "Down",      " 1b 5b 42",          " 1b 4f 42"         },
        {Key::Right,     "Right",     " 1b 5b 43",          " 1b 4f 43"         },
        {Key::Left,      "Left",      " 1b 5b 44",          " 1b 4f 44"         },
    };
    for (bool application : {false, true}) {
        SCOPED_TRACE(application ? "application cursor keys" : "normal cursor keys");
        PtyHarness term(probe(application ? std::vector<std::string>{"echo", "app"}
                                          : std::vector<std::string>{"echo"}));
        // Keys must wait for the probe: in the second pass the bytes of the cursor keys depend on
        // the mode being switched already.
        ASSERT_TRUE(term.wait_for_text("ready")) << term.dump();
        int count = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            term.press(c.key);
            // The full stop ends a group. The probe then shows the group's number and its bytes,
            // without the stop itself.
            term.send(".");
            // The count goes up before the wait below reads it by reference. The third key, Tab,
            // gives \"3: 09\" in both modes.
            const std::string expected =
                std::to_string(++count) + ":" + (application ? c.application : c.normal);
            // Waits only for the number at the start of the row, so a key with wrong bytes fails
            // on the comparison below, which shows them, and not by running out of time. The
            // number also keeps the previous key's row from being taken for this one.
            EXPECT_TRUE(term.wait_until([&](const PtyHarness &t) {
                return t.row_text(1).rfind(std::to_string(count) + ":", 0) == 0;
            }));
            EXPECT_EQ(term.row_text(1), expected);
        }
        term.send("q");
        ASSERT_TRUE(term.wait_exit());
    }
}

TEST(PtyHarness, SendsRawBytesUnchanged) {
    PtyHarness term(probe({"echo"}));
    ASSERT_TRUE(term.wait_for_text("ready"));
    // The length is given because the zero byte would otherwise end the string: a, ESC, h, 0, 0xFF
    // and the full stop make 6.
    term.send(std::string("a\x1b"
                          "h\x00\xff.",
                          6));
    ASSERT_TRUE(term.wait_for_text("1:")) << term.dump();
    EXPECT_EQ(term.row_text(1), "1: 61 1b 68 00 ff");
}

TEST(PtyHarness, AnswersTheProgramsTerminalQueries) {
    PtyHarness term(probe({"query"}));
    ASSERT_TRUE(term.wait_exit());
    // This is a cursor position report, row 5 and column 10. No real terminal is attached, so the
    // harness has to write the answer to the probe's input.
    EXPECT_EQ(term.row_text(1), "reply: ESC[5;10R");
}

TEST(PtyHarness, StartsWithEnvironmentDirectoryAndSize) {
    const auto dir = std::filesystem::temp_directory_path();
    ::setenv("LINES", "50", 1);
    ::setenv("E2E_DROPPED", "yes", 1);
    // LINES is set to 50 in the test's own environment but not listed in unset_env, so finding it
    // unset shows that the harness drops it unasked. E2E_DROPPED goes because the launch names it.
    Launch launch = probe({"env", "E2E_SET", "TERM", "LINES", "COLUMNS", "E2E_DROPPED", "PATH"});
    launch.env = {
        {"E2E_SET", "a value"}
    };
    launch.unset_env = {"E2E_DROPPED"};
    launch.cwd = dir;
    // The child has to start while the two variables are still set here; they are removed right
    // after, so that later tests do not inherit them.
    PtyHarness term(launch);
    ::unsetenv("LINES");
    ::unsetenv("E2E_DROPPED");
    ASSERT_TRUE(term.wait_exit());

    EXPECT_EQ(term.row_text(1), "E2E_SET=a value");
    EXPECT_EQ(term.row_text(2), "TERM=xterm-256color");
    EXPECT_EQ(term.row_text(3), "LINES unset");
    EXPECT_EQ(term.row_text(4), "COLUMNS unset");
    EXPECT_EQ(term.row_text(5), "E2E_DROPPED unset");
    EXPECT_EQ(term.row_text(6).rfind("PATH=", 0), 0u) << "the rest is inherited";
    // The directory for temporary files may be reached through a symbolic link, while the probe
    // reports the resolved path, so both are compared in resolved form.
    EXPECT_TRUE(term.screen_contains("cwd=" + std::filesystem::canonical(dir).string()))
        << term.dump();
    EXPECT_TRUE(term.screen_contains("size=25x80"));
    EXPECT_TRUE(term.screen_contains("tty=yes"));
}

// One of code and signal is set in each case and the other is empty. The shell status is the code
// itself, or 128 plus the signal: 128 + 15 = 143 for SIGTERM.
struct ExitCase {
    const char *what;
    std::vector<std::string> args;
    std::optional<int> code;
    std::optional<int> signal;
    int shell_status;
};

TEST(PtyHarness, ReportsExitStatusAsTheShellSeesIt) {
    const ExitCase cases[] = {
        {"success",                       {"exit", "0"},    0,            std::nullopt, 0  },
        {"1003 keeps its low eight bits", {"exit", "1003"}, 235,          std::nullopt, 235},
        {"256 wraps to 0",                {"exit", "256"},  0,            std::nullopt, 0  },
        {"ended by SIGTERM",              {"kill", "15"},   std::nullopt, SIGTERM,      143},
        {"ended by SIGKILL",              {"kill", "9"},    std::nullopt, SIGKILL,      137},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtyHarness term(probe(c.args));
        const auto status = term.wait_exit();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, c.code);
        EXPECT_EQ(status->signal, c.signal);
        EXPECT_EQ(status->shell_status(), c.shell_status);
        EXPECT_TRUE(term.exited());
    }
}

// A failed start is not an error of the constructor: it shows as a child that wrote a message to
// the pty and ended with 127, the status shells use for a command not found.
TEST(PtyHarness, ReportsAProgramThatCannotStart) {
    Launch launch;
    launch.program = "/nonexistent/program";
    PtyHarness term(launch);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 127);
    EXPECT_TRUE(term.screen_contains("cannot start the program"));
}

TEST(PtyHarness, FollowsTheAlternateScreenAndKeepsWhatIsLeftForTheShell) {
    PtyHarness term(probe({"fullscreen"}));
    ASSERT_TRUE(term.wait_for_text("inside"));
    EXPECT_TRUE(term.alt_screen());
    EXPECT_FALSE(term.cursor_visible());
    EXPECT_FALSE(term.left_fullscreen());

    term.send("q");
    const auto status = term.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 3);
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_TRUE(term.left_fullscreen());
    // The raw bytes after the switch back, line end included; the row text below holds the same
    // word without it.
    EXPECT_EQ(term.output_after_fullscreen(), "goodbye\r\n");
    EXPECT_EQ(term.row_text(1), "goodbye");
    EXPECT_FALSE(term.screen_contains("inside")) << "the shell's screen never saw it";
    EXPECT_NE(term.output().find("inside"), std::string::npos);
}

TEST(PtyHarness, SignalsTheChild) {
    PtyHarness term(probe({"fullscreen"}));
    ASSERT_TRUE(term.wait_for_text("inside"));
    term.signal(SIGTERM);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status);
    // The probe still writes its farewell after the signal arrives, yet its status must name the
    // signal and not an exit code.
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_EQ(term.output_after_fullscreen(), "terminated\r\n");
    EXPECT_FALSE(term.alt_screen());
}

TEST(PtyHarness, ReadsEverythingALongRunningOutputWrote) {
    PtyHarness term(probe({"flood", "20000"}));
    const auto status = term.wait_exit();
    // A pty holds only a limited amount of unread output, so wait_exit has to keep reading while
    // it waits; otherwise the probe would stall in a write and never end.
    ASSERT_TRUE(status) << "the child must not block on a full pty";
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(term.output().find("line 020000"), std::string::npos);
    // The last text stays in row 25 because no line end follows it; one more would have scrolled
    // it up to row 24.
    EXPECT_EQ(term.row_text(25), "end of flood");
    EXPECT_EQ(term.row_text(24), "line 020000");
}

TEST(PtyHarness, RowHistoryKeepsTextsThatWereOverwritten) {
    PtyHarness term(probe({"print", "A\x1b[2;1Hrow 2", "\x1b[1;1HBC\rD", "\x1b[2K\rE"}));
    // Has to come before the wait, as the expected history begins with the row still blank.
    term.watch_row(1);
    ASSERT_TRUE(term.wait_exit());
    // The row is recorded after each character and not after each read: B and BC are separate
    // entries though sent together. Writing in row 2 adds nothing. The carriage return lets D
    // replace B, giving DC, and erasing the line gives the empty entry before E.
    const std::vector<std::string> expected = {"", "A", "B", "BC", "DC", "", "E"};
    EXPECT_EQ(term.row_history(), expected);
}

// Once the child has ended, the text can no longer come, so the wait must return false; what the
// child wrote before that is still on the screen.
TEST(PtyHarness, WaitingGivesUpWhenTheChildIsGone) {
    PtyHarness term(probe({"print", "short"}));
    EXPECT_FALSE(term.wait_for_text("never written"));
    EXPECT_TRUE(term.screen_contains("short"));
}

TEST(PtyHarness, KillsAChildThatIgnoresSignalsOnDestruction) {
    pid_t pid = -1;
    {
        PtyHarness term(probe({"stubborn"}));
        // The signal must not be sent before the probe has reported itself, or it could end a
        // probe that is not yet ignoring it.
        ASSERT_TRUE(term.wait_for_text("pid="));
        pid = term.pid();
        term.signal(SIGTERM);
        EXPECT_FALSE(term.wait_exit(200ms)) << "the probe ignores SIGTERM";
    }
    // Cleared so that an ESRCH left by an earlier call cannot satisfy the check.
    errno = 0;
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child that
    // nobody has waited for would still be found, so ESRCH shows that the destructor also
    // collected it.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace e2e
