#include "host/linux/terminal_type.h"
#include "pty.h"
#include "support/test_terminfo.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using host::ColourDepth;
using host::TerminalEnvironment;

// One row of a table: an environment and the result expected from it. Both tables fill it by
// position, so a field added or moved here shifts the values of every row.
struct Case {
    const char *what;
    // In order: TERM (nullopt when unset), inside tmux, inside GNU screen, and COLORTERM's true
    // colour, which most rows leave out and so leave off.
    TerminalEnvironment env;
    const char *entry;
    const char *note; // "" when TERM's own description is used
    bool can_place_cursor;
    // Not a matter of the description alone: "xterm" expects true by itself and false inside GNU
    // screen, while "screen" expects true only with the tmux flag.
    bool alternate_screen;
    ColourDepth colours;
};

// Only descriptions that every ncurses installation carries, and one name no terminfo has.
TEST(TerminalType, TermsOwnDescriptionOrAStandInThatSaysSo) {
    // Several rows differ in one input, to pin down what that input decides: "screen" appears with
    // the tmux flag, with the screen flag and with neither. The last four rows all end at
    // xterm-256color, but unset and empty stay separate rows because their notes differ.
    const Case cases[] = {
        {"xterm-256color",
         {"xterm-256color", false, false},
         "xterm-256color",                                                          "",
         true,                                                                                                                                                         true,
         ColourDepth::Palette256                                                                                                                                                                },
        {"xterm, eight colours",
         {"xterm", false, false},
         "xterm",                                                                   "",
         true,                                                                                                                                                         true,
         ColourDepth::Eight                                                                                                                                                                     },
        {"the Linux console",
         {"linux", false, false},
         "linux",                                                                   "",
         true,                                                                                                                                                         false,
         ColourDepth::Eight                                                                                                                                                                     },
        {"vt100, no colours",                    {"vt100", false, false}, "vt100",  "",                                                                         true,  false, ColourDepth::Mono },
        {"GNU screen",                           {"screen", false, true}, "screen", "",                                                                         true,  false, ColourDepth::Eight},
        {"screen's name in tmux",
         {"screen", true, false},
         "screen",                                                                  "",
         true,                                                                                                                                                         true,
         ColourDepth::Eight                                                                                                                                                                     },
        {"screen's name without STY (over ssh)",
         {"screen", false, false},
         "screen",                                                                  "",
         true,                                                                                                                                                         false,
         ColourDepth::Eight                                                                                                                                                                     },
        {"screen-256color without STY",
         {"screen-256color", false, false},
         "screen-256color",                                                         "",
         true,                                                                                                                                                         false,
         ColourDepth::Palette256                                                                                                                                                                },
        {"xterm inside screen",
         {"xterm", false, true},
         "xterm",                                                                   "",
         true,                                                                                                                                                         false,
         ColourDepth::Eight                                                                                                                                                                     },
        {"dumb",                                 {"dumb", false, false},  "dumb",   "",                                                                         false, false, ColourDepth::Mono },
        {"invented",
         {"sonikeys-invented", false, false},
         "xterm-256color",                                                          "SONIKEYS: TERM=sonikeys-invented is unknown here; used xterm-256color.\n",
         true,                                                                                                                                                         true,
         ColourDepth::Palette256                                                                                                                                                                },
        {"generic",
         {"unknown", false, false},
         "xterm-256color",                                                          "SONIKEYS: TERM=unknown is unknown here; used xterm-256color.\n",
         true,                                                                                                                                                         true,
         ColourDepth::Palette256                                                                                                                                                                },
        {"unset",
         {std::nullopt, false, false},
         "xterm-256color",                                                          "SONIKEYS: TERM is not set; used xterm-256color.\n",
         true,                                                                                                                                                         true,
         ColourDepth::Palette256                                                                                                                                                                },
        {"empty",
         {"", false, false},
         "xterm-256color",                                                          "SONIKEYS: TERM is empty; used xterm-256color.\n",
         true,                                                                                                                                                         true,
         ColourDepth::Palette256                                                                                                                                                                },
    };
    // One terminal of 25 rows and 80 columns serves all the rows, so its size and kind cannot
    // explain a difference between two results.
    test_support::Pty pty(25, 80);
    // An ASSERT, as the descriptor used below is worth nothing if the pair could not be opened.
    ASSERT_TRUE(pty.ok());
    for (const Case &c : cases) {
        // The checks below are the same lines for every row, so a failure needs the row's name to
        // be traced back to it.
        SCOPED_TRACE(c.what);
        // The rows run in one process, so a choice must carry nothing over from the one before:
        // vt100 expects Mono straight after the Linux console's Eight.
        const host::TerminalType type = host::choose_terminal_type(c.env, pty.terminal_fd());
        EXPECT_EQ(type.entry, c.entry);
        EXPECT_EQ(type.fallback_note, c.note);
        EXPECT_EQ(type.can_place_cursor, c.can_place_cursor);
        EXPECT_EQ(type.alternate_screen, c.alternate_screen);
        EXPECT_EQ(type.colours, c.colours);
    }
}

// A generic description (flag gn: "unknown", "network") describes no terminal: a stand-in
// draws, as for a TERM this machine has no description of. COLORTERM's true colour takes the
// same terminal's direct-colour description where there is one. The descriptions are the
// test's own, so that the cases hold whatever terminfo packages the machine has.
TEST(TerminalType, GenericAndDirectColourDescriptions) {
    // Declared before the TERMINFO setting and so destroyed after it: the directory outlasts the
    // variable that points into it.
    support::TempDirectory dir;
    const std::filesystem::path database = support::compile_terminfo(dir.path());
    // An empty path means the descriptions did not compile. Going on would look the sonikeys names
    // up without them, and the rows would fail for a reason that has nothing to do with the
    // choice.
    ASSERT_FALSE(database.empty());
    test_support::ScopedEnv terminfo("TERMINFO", database.c_str());
    // The two sonikeys-256color rows differ only in the true colour flag, which moves the entry to
    // sonikeys-direct and the colours from Palette256 to TrueColour. The lone name has no direct
    // counterpart, so the same flag leaves it at 256 colours, and a TERM that is already direct
    // keeps its entry.
    const Case cases[] = {
        {"generic",
         {"sonikeys-generic", false, false},
         "xterm-256color",         "SONIKEYS: TERM=sonikeys-generic is unknown here; used xterm-256color.\n",
         true, true,
         ColourDepth::Palette256},
        {"256 colours",
         {"sonikeys-256color", false, false},
         "sonikeys-256color",      "",
         true, true,
         ColourDepth::Palette256},
        {"true colour",
         {"sonikeys-256color", false, false, true},
         "sonikeys-direct",        "",
         true, true,
         ColourDepth::TrueColour},
        {"true colour, no direct description",
         {"sonikeys-lone-256color", false, false, true},
         "sonikeys-lone-256color", "",
         true, true,
         ColourDepth::Palette256},
        {"true colour, a description that has it",
         {"sonikeys-direct", false, false, true},
         "sonikeys-direct",        "",
         true, true,
         ColourDepth::TrueColour},
    };
    test_support::Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const host::TerminalType type = host::choose_terminal_type(c.env, pty.terminal_fd());
        EXPECT_EQ(type.entry, c.entry);
        EXPECT_EQ(type.fallback_note, c.note);
        EXPECT_EQ(type.can_place_cursor, c.can_place_cursor);
        EXPECT_EQ(type.alternate_screen, c.alternate_screen);
        EXPECT_EQ(type.colours, c.colours);
    }
}

// A terminal that wraps at once moves to the next row as soon as the 80th of 80 columns is
// written, so a line end sent after a full row would skip a row. The ansi description is of that
// kind; xterm holds the cursor at the last column until another character comes.
TEST(TerminalType, OnlyATerminalThatWrapsAtOnceTakesAFullRowAsALineEnd) {
    test_support::Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    EXPECT_TRUE(
        host::choose_terminal_type({"ansi", false, false}, pty.terminal_fd()).wraps_at_last_column);
    EXPECT_FALSE(host::choose_terminal_type({"xterm", false, false}, pty.terminal_fd())
                     .wraps_at_last_column);
}

TEST(TerminalType, ATerminalThatCannotPlaceTheCursorIsToldSoInOneLine) {
    test_support::Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    const host::TerminalType dumb =
        host::choose_terminal_type({"dumb", false, false}, pty.terminal_fd());
    // The message is made from the chosen type alone, so the type has to carry the name that
    // appears after TERM=. The text is compared whole, with its closing newline.
    EXPECT_EQ(host::cannot_show_message(dumb),
              "SONIKEYS needs a terminal that can place the cursor; TERM=dumb cannot.\n");
}

} // namespace
