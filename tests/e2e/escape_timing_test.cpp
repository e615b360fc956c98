#include "sound_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// F2 as the terminal type's terminfo entry has it; its rest after ESC holds letters that
// are sound keys: O and Q, or B on the Linux console.
std::string f2_of(const std::string &type) {
    return type == "linux" ? "\x1b[[B" : "\x1bOQ";
}

const std::vector<std::string> StrayNotices = {playing_notice("O.VOC"), playing_notice("Q.VOC"),
                                               playing_notice("B.VOC")};

// Bank 1: an endless loop on a (so that ESC stops a sound rather than quits), a beep on b,
// and a sound on each letter that F2's sequences carry.
class EscapeTiming : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::vector<std::string> lines(2 + 46);
        lines[0] = "Escapes";
        lines[1 + 1] = "LOOP.VOC;Loop";
        lines[1 + 2] = "BEEP.VOC;Beep";
        lines[1 + 25] = "B.VOC;B";
        lines[1 + 38] = "O.VOC;O";
        lines[1 + 40] = "Q.VOC;Q";
        dir_.write_driver();
        dir_.write("SOUND.1", bank_file(lines));
        dir_.write("LOOP.VOC", endless_square_wave_voc(0.2));
        for (const char *name : {"BEEP.VOC", "B.VOC", "O.VOC", "Q.VOC"})
            dir_.write(name, square_wave_voc(0.3));
    }

    void start(std::map<std::string, std::string> env = {}) {
        env["TERM"] = GetParam();
        term_ = std::make_unique<PtyHarness>(
            sonikeys_heard(dir_, dir_.path() / "heard.raw", {"/B1"}, env));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
        term_->send("a");
        ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
            return t.row_text(25) == playing_notice("LOOP.VOC");
        })) << term_->dump();
        term_->watch_row(25);
    }

    // Sends F2 with a pause after its ESC; returns how long the pause really was.
    std::chrono::milliseconds send_f2_split(std::chrono::milliseconds pause) {
        const std::string f2 = f2_of(GetParam());
        const auto esc_sent = Clock::now();
        term_->send(f2.substr(0, 1));
        std::this_thread::sleep_for(pause);
        term_->send(f2.substr(1));
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - esc_sent);
    }

    // F2 taken whole: no bank 2, so the bell rings, and the loop never stopped.
    void expect_f2_taken_whole(std::size_t from) {
        ASSERT_TRUE(wait_for_bell(*term_, from)) << term_->dump();
        term_->send(" "); // stops the loop: the status line's last change
        ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }))
            << term_->dump();
        const auto &history = term_->row_history();
        ASSERT_GE(history.size(), 2u);
        // A blank status line before the Space: ESC was taken alone and stopped the loop.
        for (std::size_t i = 0; i + 1 < history.size(); ++i)
            EXPECT_FALSE(history[i].empty()) << "ESC was taken alone";
    }

    ScratchDir dir_;
    std::unique_ptr<PtyHarness> term_;
};

// However late the rest of the sequence comes, its letters play nothing: either the ESC
// waited for them, or it was taken alone and they are dropped as the rest of it.
TEST_P(EscapeTiming, TheRestOfALateSequenceNeverPlaysASound) {
    start();
    for (const auto pause : {40ms, 60ms, 150ms, 400ms}) {
        SCOPED_TRACE(pause.count());
        send_f2_split(pause);
        term_->send("b");
        ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
            return has_shown(t, playing_notice("BEEP.VOC"));
        })) << term_->dump();
        for (const std::string &line : term_->row_history())
            for (const std::string &stray : StrayNotices)
                EXPECT_EQ(line.find(stray), std::string::npos) << line;
        term_->send("a");
        ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
            return t.row_text(25) == playing_notice("LOOP.VOC");
        })) << term_->dump();
        term_->watch_row(25);
    }
    EXPECT_FALSE(term_->exited());
}

TEST_P(EscapeTiming, EscdelayGivesASequenceItsTime) {
    start({
        {"ESCDELAY", "3000"}
    });
    const std::size_t from = term_->output().size();
    send_f2_split(200ms);
    expect_f2_taken_whole(from);
}

TEST_P(EscapeTiming, OverSshASequenceMayArriveInPieces) {
    start({
        {"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}
    });
    const std::size_t from = term_->output().size();
    const auto pause = send_f2_split(40ms);
    if (pause >= 90ms)
        GTEST_SKIP() << "this machine paused the test for " << pause.count()
                     << " ms, more than the wait under SSH leaves";
    expect_f2_taken_whole(from);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EscapeTiming, testing::ValuesIn(TerminalTypes), type_test_name);

} // namespace
} // namespace e2e
