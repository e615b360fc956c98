// The board on a device that fails as real ones and sound servers do (the faulty test device):
// a glitch does not end the sound under way; a device that stays failed ends it, and the
// status line and the bell say so; the board waits without using the processor, every way of
// ending is quick, and the next key after the device is back is heard.
#include "process_cpu.h"
#include "sound_fixture.h"
#include "test_alsa_config.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace e2e {
namespace {

constexpr double LongSeconds = 20;
constexpr double ShortSeconds = 0.3;
constexpr std::size_t ShortFrames = 14400; // ShortSeconds at CaptureRateHz
constexpr const char *FailedNotice = "The sound device failed: the sound was ended";

// The board on the faulty device: a on a long sound, b on a short one; the fault holds while
// the switch file exists.
class FailingDevice : public ::testing::TestWithParam<const char *> {
protected:
    // more: further settings of the device, each with a comma in front; on: the fault holds
    // from the start.
    void launch(const std::string &fault, const std::string &more = "", bool on = false) {
        dir_.write_driver();
        dir_.write("SOUND.1",
                   bank_file({"Failing device", "", "LONG.VOC;Long", "SHORT.VOC;Short"}));
        dir_.write("LONG.VOC", square_wave_voc(LongSeconds));
        dir_.write("SHORT.VOC", square_wave_voc(ShortSeconds));
        capture_ = dir_.path() / "heard.raw";
        switch_ = dir_.path() / "fault-on";
        set_fault(on);
        Launch run = sonikeys_heard(dir_, capture_, {"/B1"});
        run.env["AUDIODEV"] = "faulty:FILE=\"" + capture_.string() + "\",FAULT=" + fault + more +
                              ",SWITCH=\"" + switch_.string() + "\"";
        std::erase(run.unset_env, std::string("AUDIODEV"));
        term_ = std::make_unique<PtyHarness>(run);
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }
    void set_fault(bool on) {
        if (on)
            std::ofstream(switch_).put('1');
        else
            std::filesystem::remove(switch_);
    }
    bool wait_for_status(const std::string &text) {
        return term_->wait_until([&](const PtyHarness &t) { return t.row_text(25) == text; });
    }
    // The long sound, and the device failing under it: a sound started on a device already
    // gone may end before its notice is drawn.
    void play_into_the_fault() {
        term_->send("a");
        ASSERT_TRUE(wait_for_status(playing_notice("LONG.VOC"))) << term_->dump();
        set_fault(true);
        // Time for the fault to strike; the checks that follow hold whenever it does.
        std::this_thread::sleep_for(300ms);
    }
    // A user's way out: ESC stops the sound if one plays, a second one quits.
    std::optional<ExitStatus> escape() {
        term_->press(Key::Esc);
        if (term_->wait_exit(300ms))
            return term_->wait_exit(0ms);
        term_->press(Key::Esc);
        return term_->wait_exit(Guard);
    }

    // Ending must not wait on the device; this leaves room for a slow machine, and a device
    // that held the board would hold it far longer (its transfer blocks for five seconds).
    static constexpr auto Guard = 3s;

    ScratchDir dir_;
    std::filesystem::path capture_;
    std::filesystem::path switch_;
    std::unique_ptr<PtyHarness> term_;
};

TEST_P(FailingDevice, TheSoundEndsTheBoardIdlesAndTheNextKeyAfterTheDeviceIsBackIsHeard) {
    // The sound ends only once the held transfer returns: a shorter hold than the quitting
    // tests need, which show that nothing waits for it.
    launch(GetParam(), std::string(GetParam()) == "block" ? ",BLOCK_MS=1100" : "");
    const std::size_t output_before = term_->output().size();
    play_into_the_fault();
    ASSERT_TRUE(wait_for_status(FailedNotice)) << "the sound ends, and the board says why\n"
                                               << term_->dump();
    EXPECT_TRUE(wait_for_bell(*term_, output_before));

    const std::optional<double> percent = cpu_percent(term_->pid(), 1s, term_.get());
    ASSERT_TRUE(percent);
    EXPECT_LT(*percent, 10.0) << "under 10 % of a core over a second";

    set_fault(false);
    const std::size_t heard_before = loud_frames(capture_);
    term_->send("b");
    EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
        return loud_frames(capture_) >= heard_before + ShortFrames / 2;
    })) << "the next key reaches the device; loud frames "
        << loud_frames(capture_);
    ASSERT_TRUE(escape()) << term_->dump();
}

// A fault that comes and goes (an xrun storm, a suspend, a server restarted): the sound goes
// on once the device is back, within a second of its coming back, and nobody is told of it.
TEST_P(FailingDevice, AGlitchUnderASoundDoesNotEndIt) {
    launch(GetParam());
    term_->send("a");
    ASSERT_TRUE(wait_for_status(playing_notice("LONG.VOC"))) << term_->dump();
    ASSERT_TRUE(term_->wait_until([&](const PtyHarness &) { return loud_frames(capture_) > 0; }));
    set_fault(true);
    std::this_thread::sleep_for(300ms);
    set_fault(false);
    const std::size_t heard_when_back = loud_frames(capture_);
    EXPECT_TRUE(term_->wait_until(
        [&](const PtyHarness &) { return loud_frames(capture_) >= heard_when_back + 4800; }, 1s))
        << "heard again; loud frames " << loud_frames(capture_);
    EXPECT_EQ(term_->row_text(25), playing_notice("LONG.VOC")) << term_->dump();
    ASSERT_TRUE(escape()) << term_->dump();
}

TEST_P(FailingDevice, EscQuits) {
    launch(GetParam());
    play_into_the_fault();
    const auto status = escape();
    ASSERT_TRUE(status) << term_->dump();
    EXPECT_EQ(status->shell_status(), 0);
    set_fault(false);
}

TEST_P(FailingDevice, SigtermAndSighupEndTheBoard) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        launch(GetParam());
        play_into_the_fault();
        term_->signal(sig);
        const auto status = term_->wait_exit(Guard);
        ASSERT_TRUE(status) << term_->dump();
        EXPECT_EQ(status->signal, sig);
        EXPECT_FALSE(term_->alt_screen()) << "the terminal is restored";
        set_fault(false);
        term_.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingDevice,
                         testing::Values("xrun", "suspend", "stall", "block", "gone"),
                         [](const testing::TestParamInfo<const char *> &param) {
                             return std::string(param.param);
                         });

// A device whose open does not return (a sound server that does not answer) is no absent
// card: the board draws within a second or two and ESC works; a key pressed while the open
// hangs is dropped, not played once it returns, and the next key after that is heard.
class HangingDevice : public FailingDevice {};

TEST_F(HangingDevice, TheBoardStartsAKeyMeanwhileIsDroppedAndTheNextKeyIsHeard) {
    const auto started = std::chrono::steady_clock::now();
    launch("hang", ",BLOCK_MS=20000", true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "drawn without the device";
    // The open returns 0.6 s after the key: too late for it.
    const std::size_t output_before = term_->output().size();
    term_->send("b");
    std::this_thread::sleep_for(600ms);
    set_fault(false);
    ASSERT_TRUE(wait_for_status(FailedNotice)) << term_->dump();
    EXPECT_TRUE(wait_for_bell(*term_, output_before));
    EXPECT_FALSE(
        term_->wait_until([&](const PtyHarness &) { return loud_frames(capture_) > 0; }, 1s))
        << "the key pressed while the open hung is not played late";
    term_->send("b");
    EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
        return loud_frames(capture_) >= ShortFrames / 2;
    })) << "the next key is heard; loud frames "
        << loud_frames(capture_);
    ASSERT_TRUE(escape()) << term_->dump();
}

TEST_F(HangingDevice, EscQuitsWhileTheOpenHangs) {
    launch("hang", ",BLOCK_MS=20000", true);
    const auto pressed = std::chrono::steady_clock::now();
    const auto status = escape();
    ASSERT_TRUE(status) << term_->dump();
    EXPECT_EQ(status->shell_status(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, Guard);
}

TEST(DeviceReport, NoCardAlsoTellsTheShellWhichDeviceFailedAndWhy) {
    struct Case {
        const char *what;
        std::string device;
        std::string error;
    };
    const Case cases[] = {
        {"an unknown device",     "sonikeys_no_such_device", "No such file or directory"},
        {"a device that is gone", "faulty:FAULT=gone",       "No such device"           },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write_driver();
        Launch launch = sonikeys_heard(dir, dir.path() / "heard.raw");
        launch.env["AUDIODEV"] = c.device;
        const PipedRun run = run_piped(launch, "");
        ASSERT_TRUE(run.status);
        EXPECT_EQ(run.status->shell_status(), 232);
        EXPECT_NE(run.out.find("Sound Blaster card doesn't seem to be present."), std::string::npos)
            << run.out;
        EXPECT_EQ(run.err,
                  "sonikeys: ALSA device \"" + c.device + "\" did not open: " + c.error + "\n");
    }
}

} // namespace
} // namespace e2e
