#include "sonikeys_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string EGrave = "\xc3\xa8";      // the unshifted 7 of a French keyboard
const std::string ACircumflex = "\xc3\xa2"; // a dead key, then a
const std::string HelpHeading = "***** HELP SCREEN *****";

class NationalKeys : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { dir_.write_driver(); }

    Launch board(std::map<std::string, std::string> env = {}) {
        env["TERM"] = GetParam();
        return sonikeys(dir_, {}, env);
    }

    ScratchDir dir_;
};

// A letter typed as such is a character: nothing on the board, no Alt key.
TEST_P(NationalKeys, ALetterOutsideAsciiIsNoAltKey) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.send(EGrave);
    term.press(Key::Tab); // the next key is taken after it
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    EXPECT_EQ(term.output().find("HELP SCREEN"), std::string::npos) << "è opened the help screen";

    // At the macro prompt only a digit answers.
    term.watch_row(1);
    term.press(Key::Home);
    ASSERT_TRUE(term.wait_for_text("Which macro?  [0-9]")) << term.dump();
    term.send(ACircumflex);
    term.press(Key::Esc); // leaves the prompt, which the idle status line then blanks
    ASSERT_TRUE(term.wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }))
        << term.dump();
    term.press(Key::Tab);
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    for (const std::string &title : term.row_history())
        EXPECT_EQ(title.find("RECORDING MACRO"), std::string::npos) << "â answered macro 0";
    EXPECT_FALSE(term.exited());
}

// The board asks the terminal to send Alt as ESC (xterm's metaSendsEscape) and for its
// version; whatever the terminal answers, or if it never does, è stays a letter and Alt-H is
// ESC h, over ssh (which drops XTERM_VERSION) as anywhere.
TEST_P(NationalKeys, AltHComesAsEscHOnceAskedAndEGraveStaysALetter) {
    struct AnswerCase {
        const char *what;
        std::string answer; // sent as the terminal's answer to the version query
    };
    const std::vector<AnswerCase> answers = {
        {"xterm",     "\x1bP>|XTerm(379)\x1b\\"},
        {"no answer", ""                       },
    };
    for (const AnswerCase &answer : answers) {
        SCOPED_TRACE(answer.what);
        PtyHarness term(board());
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        // The Linux console sends Alt as ESC of its own, and is asked nothing.
        const bool asked = GetParam() != "linux";
        EXPECT_EQ(term.output().find("\x1b[?1036s\x1b[?1036h") != std::string::npos, asked);
        EXPECT_EQ(term.output().find("\x1b[>0q") != std::string::npos, asked);
        term.send(answer.answer);
        term.send(EGrave);
        term.press(Key::Tab); // the next key is taken after it
        ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
        EXPECT_EQ(term.output().find("HELP SCREEN"), std::string::npos) << "è opened the help";
        term.press(Key::AltH);
        ASSERT_TRUE(term.wait_for_text(HelpHeading)) << term.dump();
        term.send(" ");
        ASSERT_TRUE(term.wait_until([](const PtyHarness &t) {
            return !t.screen_contains(HelpHeading);
        })) << term.dump();
        term.press(Key::Esc);
        ASSERT_TRUE(term.wait_exit()) << term.dump();
        // Alt is given back its own form at the end.
        if (asked) {
            const std::size_t restored = term.output().rfind("\x1b[?1036r");
            ASSERT_NE(restored, std::string::npos);
            EXPECT_GT(restored, term.output().rfind("\x1b[?1036h"));
        }
    }
}

// Alt sent as an ESC prefix, as most terminals do, works wherever the board runs.
TEST_P(NationalKeys, AltHAsAnEscPrefixOpensTheHelpScreen) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.press(Key::AltH);
    ASSERT_TRUE(term.wait_for_text(HelpHeading)) << term.dump();
}

INSTANTIATE_TEST_SUITE_P(Terminals, NationalKeys, testing::ValuesIn(TerminalTypes), type_test_name);

} // namespace
} // namespace e2e
