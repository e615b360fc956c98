#include "process_cpu.h"
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr double BeepSeconds = 0.5;
constexpr double LoopRoundSeconds = 0.2;

std::size_t frames_of(double seconds) {
    return static_cast<std::size_t>(seconds * CaptureRateHz);
}

// Bank 1 on the capture device: a half-second beep on a, an endless loop on b, and on c a
// file that is not there.
class Playing : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write_driver();
        dir_.write("SOUND.1", bank_file({"Test sounds", "", "BEEP.VOC;Half a second",
                                         "LOOP.VOC;Endless", "GONE.VOC;Missing"}));
        dir_.write("BEEP.VOC", square_wave_voc(BeepSeconds));
        dir_.write("LOOP.VOC", endless_square_wave_voc(LoopRoundSeconds));
        capture_ = dir_.path() / "heard.raw";
        start();
    }

    void start() {
        term_ = std::make_unique<PtyHarness>(sonikeys_heard(dir_, capture_, {"/B1"}));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }

    bool wait_for_status(const std::string &text) {
        return term_->wait_until([&](const PtyHarness &t) { return t.row_text(25) == text; });
    }
    bool wait_for_loud_frames(std::size_t count) {
        return term_->wait_until(
            [&](const PtyHarness &) { return loud_frames(capture_) >= count; });
    }
    // Plays the beep and waits until its notice has come and gone. A test that falls behind
    // may find the sound over already: the row's history has it.
    bool play_beep_to_its_end() {
        term_->watch_row(25);
        term_->send("a");
        return term_->wait_until([](const PtyHarness &t) {
            return has_shown(t, playing_notice("BEEP.VOC")) && t.row_text(25).empty();
        });
    }
    void play_loop() {
        term_->send("b");
        ASSERT_TRUE(wait_for_status(playing_notice("LOOP.VOC"))) << term_->dump();
    }

    ScratchDir dir_;
    std::filesystem::path capture_;
    std::unique_ptr<PtyHarness> term_;
};

TEST_F(Playing, LetterPlaysItsSoundAndTheStatusLineClearsWhenItEnds) {
    ASSERT_TRUE(play_beep_to_its_end()) << term_->dump();
    EXPECT_EQ(term_->cell(25, 1).bg, 6);
    // Most of the half second reaches the device; the edges of the wave are not loud.
    EXPECT_TRUE(wait_for_loud_frames(frames_of(0.8 * BeepSeconds)))
        << "loud frames: " << loud_frames(capture_);
}

TEST_F(Playing, TheBoardSleepsOnceASoundHasEnded) {
    ASSERT_TRUE(play_beep_to_its_end()) << term_->dump();
    // An idle board waits in poll() and costs next to nothing; one that spins costs a core.
    // The bound is far from both, so a loaded machine cannot tip it either way.
    const std::optional<double> percent = cpu_percent(term_->pid(), 1s, term_.get());
    ASSERT_TRUE(percent);
    EXPECT_LT(*percent, 20.0) << "percent of a core used in the second after the sound ended";
}

TEST_F(Playing, BackspacePausesAndContinuesAndSpaceStops) {
    play_loop();
    term_->press(Key::Backspace);
    ASSERT_TRUE(wait_for_status("Paused sound [LOOP.VOC]...")) << term_->dump();
    term_->press(Key::Backspace);
    ASSERT_TRUE(wait_for_status("Continuing sound [LOOP.VOC]...")) << term_->dump();
    // More than the device could have held back reaches it after the pause.
    const std::size_t at_continue = loud_frames(capture_);
    EXPECT_TRUE(wait_for_loud_frames(at_continue + frames_of(2.5 * LoopRoundSeconds)));
    term_->press(Key::Space);
    ASSERT_TRUE(wait_for_status("")) << term_->dump();
}

TEST_F(Playing, EscStopsTheSoundAndASecondEscQuits) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "a paused sound counts as playing" : "a playing sound");
        start();
        play_loop();
        if (paused) {
            term_->press(Key::Backspace);
            ASSERT_TRUE(wait_for_status("Paused sound [LOOP.VOC]...")) << term_->dump();
        }
        term_->press(Key::Esc);
        ASSERT_TRUE(wait_for_status("")) << term_->dump();
        // The board still answers keys.
        term_->press(Key::Tab);
        ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
        ASSERT_FALSE(term_->exited());

        term_->press(Key::Esc);
        const auto status = term_->wait_exit();
        ASSERT_TRUE(status) << term_->dump();
        EXPECT_EQ(status->shell_status(), 0);
    }
}

TEST_F(Playing, EndlessRepeatGoesOnUntilEnterAndThenEndsByItself) {
    play_loop();
    ASSERT_TRUE(wait_for_loud_frames(frames_of(3 * LoopRoundSeconds)))
        << "the loop did not repeat; loud frames: " << loud_frames(capture_);
    EXPECT_EQ(term_->row_text(25), playing_notice("LOOP.VOC"));

    term_->press(Key::Enter);
    ASSERT_TRUE(wait_for_status("")) << term_->dump();
    EXPECT_FALSE(term_->exited());
}

TEST_F(Playing, MissingFileRingsTheBellAndPlaysNothing) {
    term_->watch_row(25);
    const std::size_t before = term_->output().size();
    term_->send("c");
    ASSERT_TRUE(wait_for_bell(*term_, before)) << term_->dump();
    // Whatever the key drew is on the screen before the redraw of the next key.
    term_->press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
    const std::vector<TextAt> described = {
        {4, 4, "Missing"}
    };
    ASSERT_TRUE(wait_for_texts(*term_, described)) << term_->dump();
    for (const std::string &status : term_->row_history()) {
        ASSERT_EQ(status.find("Playing sound ["), std::string::npos) << status;
    }
    EXPECT_EQ(loud_frames(capture_), 0u);
}

} // namespace
} // namespace e2e
