#include "sound_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string Esc = "\x1b";
const std::string MacroPrompt = "Which macro?  [0-9]";
const std::string HelpHeading = "***** HELP SCREEN *****";

// Bank 1: an endless loop on a (so that ESC stops a sound rather than quits), a beep on b.
class GluedEscape : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::vector<std::string> lines(2 + 46);
        lines[0] = "Glued";
        lines[1 + 1] = "LOOP.VOC;Loop";
        lines[1 + 2] = "BEEP.VOC;Beep";
        dir_.write_driver();
        dir_.write("SOUND.1", bank_file(lines));
        dir_.write("LOOP.VOC", endless_square_wave_voc(0.2));
        dir_.write("BEEP.VOC", square_wave_voc(0.3));
    }

    void start(std::map<std::string, std::string> env = {}) {
        env["TERM"] = GetParam();
        term_ = std::make_unique<PtyHarness>(sonikeys(dir_, {"/B1"}, env));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }

    void play_loop() {
        term_->send("a");
        ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
            return t.row_text(25) == playing_notice("LOOP.VOC");
        })) << term_->dump();
    }

    ScratchDir dir_;
    std::unique_ptr<PtyHarness> term_;
};

// tmux and GNU screen send ESC and the key typed after it as one Meta key: ESC stops the
// loop, then the key acts. Where the key opens the macro prompt, the ESC that cancels it
// leaves the status line blank only because nothing plays any more.
TEST_P(GluedEscape, EscThenAKeyStopsTheSoundAndTheKeyActs) {
    struct GluedCase {
        const char *what;
        std::string sent;
        std::string then; // what the status line shows after it
    };
    const std::vector<GluedCase> cases = {
        {"a letter",   Esc + "b",         playing_notice("BEEP.VOC")},
        {"home",       Esc + Esc + "[1~", MacroPrompt               },
        {"the keypad", Esc + Esc + "[2~", MacroPrompt               },
    };
    start();
    for (const GluedCase &glued : cases) {
        SCOPED_TRACE(glued.what);
        play_loop();
        term_->send(glued.sent);
        ASSERT_TRUE(term_->wait_until([&](const PtyHarness &t) {
            return t.row_text(25) == glued.then;
        })) << term_->dump();
        if (glued.then == MacroPrompt) {
            term_->press(Key::Esc);
            ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
                return t.row_text(25).empty();
            })) << "the loop still plays"
                << term_->dump();
        }
    }
    EXPECT_FALSE(term_->exited());
}

// At a prompt ESC cancels, and the key glued to it is taken afresh: Ins opens the prompt
// for playing, whose 3 then plays macro 3, not a recording.
TEST_P(GluedEscape, AtThePromptEscCancelsAndTheKeyIsTakenAfresh) {
    start();
    term_->watch_row(1);
    term_->press(Key::Home);
    ASSERT_TRUE(term_->wait_for_text(MacroPrompt)) << term_->dump();
    const std::size_t from = term_->output().size();
    term_->send(Esc + Esc + "[2~");
    term_->send("3"); // macro 3 is empty: playing it rings the bell
    ASSERT_TRUE(wait_for_bell(*term_, from)) << term_->dump();
    for (const std::string &title : term_->row_history())
        EXPECT_EQ(title.find("RECORDING MACRO"), std::string::npos) << "3 started a recording";
}

// ESC h stays Alt-H wherever Alt is sent as an ESC prefix.
TEST_P(GluedEscape, EscHIsAltH) {
    start();
    term_->send(Esc + "H");
    ASSERT_TRUE(term_->wait_for_text(HelpHeading)) << term_->dump();
}

// F2 cut after its ESC by more than the wait (30 ms locally, 110 ms over ssh, as a late
// packet cuts it): the ESC with nothing playing would quit, but the rest of F2 comes before
// the board ends, and both are dropped. A lone ESC still quits.
TEST_P(GluedEscape, ALateSequenceTailNeverQuitsTheBoard) {
    struct LateCase {
        const char *what;
        std::map<std::string, std::string> env;
        std::chrono::milliseconds gap;
        std::chrono::milliseconds latest; // the tail must come before the end's last wait
    };
    const std::vector<LateCase> cases = {
        {"local",    {},                                                   30ms,  70ms },
        {"over ssh", {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}}, 110ms, 350ms},
    };
    const std::string f2 = GetParam() == "linux" ? Esc + "[[B" : Esc + "OQ";
    for (const LateCase &late : cases) {
        SCOPED_TRACE(late.what);
        start(late.env);
        const auto sent = Clock::now();
        term_->send(f2.substr(0, 1));
        std::this_thread::sleep_for(late.gap);
        term_->send(f2.substr(1));
        if (Clock::now() - sent > late.latest)
            GTEST_SKIP() << "this machine paused the test past the board's last wait";
        term_->press(Key::Tab); // acts only on a board that still runs
        ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
        EXPECT_FALSE(term_->exited());
        term_->press(Key::Esc);
        const auto status = term_->wait_exit();
        ASSERT_TRUE(status) << term_->dump();
        EXPECT_EQ(status->shell_status(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, GluedEscape, testing::ValuesIn(TerminalTypes), type_test_name);

} // namespace
} // namespace e2e
