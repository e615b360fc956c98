#include "sonikeys_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string Esc = "\x1b";
const std::string MacroPrompt = "Which macro?  [0-9]";

class KeypadKeys : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dir_.write_driver();
        dir_.write("SOUND.1", bank_file({"Keypad", ""}));
        dir_.write("A.VOC", voc_file());
    }

    Launch board() {
        return sonikeys(dir_,
                        {
                            "/B1"
        },
                        {{"TERM", GetParam()}});
    }

    ScratchDir dir_;
};

// urxvt and mlterm send the keypad in application mode as the VT100's keypad digits.
TEST_P(KeypadKeys, ApplicationModeKeypadHomeAndInsOpenTheMacroPrompt) {
    const std::vector<std::pair<const char *, std::string>> keys = {
        {"keypad home", Esc + "Ow"},
        {"keypad ins",  Esc + "Op"},
    };
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    for (const auto &[what, sent] : keys) {
        SCOPED_TRACE(what);
        term.send(sent);
        ASSERT_TRUE(term.wait_until([](const PtyHarness &t) {
            return t.row_text(25) == MacroPrompt;
        })) << term.dump();
        term.press(Key::Esc);
        ASSERT_TRUE(term.wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }))
            << term.dump();
    }
    // Keypad End and Del have no action, and none of their letters plays a sound.
    term.send(Esc + "Oq" + Esc + "On");
    term.press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    EXPECT_EQ(term.row_text(25), "");
}

// Where a terminal sends nothing for Ctrl-F1 (mlterm), Ctrl-F makes the auto-defined bank.
TEST_P(KeypadKeys, CtrlFMakesTheAutoDefinedBankAsCtrlF1Does) {
    for (const std::string &sent : {std::string("\x06"), Esc + "[1;5P"}) {
        SCOPED_TRACE(sent == "\x06" ? "ctrl-f" : "ctrl-f1");
        PtyHarness term(board());
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        ASSERT_EQ(term.row_text(1), "SOUND BANK # 1  --  Keypad");
        term.send(sent);
        ASSERT_TRUE(term.wait_until([](const PtyHarness &t) {
            return t.row_text(1) == "SOUND BANK # 0  --  Auto Defined" &&
                   t.text(2, 1, 9) == "a: A.VOC ";
        })) << term.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeypadKeys, testing::ValuesIn(TerminalTypes), type_test_name);

} // namespace
} // namespace e2e
