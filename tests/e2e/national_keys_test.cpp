#include "sonikeys_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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

// xterm as it comes sends Alt-H as h with bit 7 set, which in UTF-8 is è.
TEST_P(NationalKeys, InXtermsDefaultSetUpAltHStillOpensTheHelpScreen) {
    PtyHarness term(board({
        {"XTERM_VERSION", "XTerm(379)"}
    }));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.send(EGrave);
    ASSERT_TRUE(term.wait_for_text(HelpHeading)) << term.dump();
    term.send(" ");
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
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
