// The audio back end through the real ALSA path, played into the capture PCM of these tests:
// what reached the capture file is what a listener would have heard.
#include "host/linux/alsa_pcm_output.h"
#include "host/linux/audio_back_end.h"
#include "host/linux/pcm_kind.h"
#include "host/linux/voc_file_player.h"
#include "temp_directory.h"
#include "test_alsa_config.h"
#include "voc_builder.h"
#include "voice/voc_blocks.h"
#include "voice/voc_player.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::Bytes;
using Clock = std::chrono::steady_clock;

constexpr double Pi = 3.14159265358979323846;

// Fixes the environment before the first test runs, so that which device opens depends on the test
// configuration and on what a test itself sets.
class AlsaConfig : public testing::Environment {
public:
    void SetUp() override {
        // The last argument 0 keeps an ALSA_CONFIG_PATH that is already set, so another
        // configuration can be given from outside.
        setenv("ALSA_CONFIG_PATH", SONIKEYS_TEST_ALSA_CONFIG, 0);
        // A value inherited from the shell would otherwise pick the device or the capture file;
        // tests that need these two variables set them and unset them again.
        unsetenv("AUDIODEV");
        unsetenv(SONIKEYS_TEST_ALSA_CAPTURE_ENV);
    }
};
// Registered while statics are initialised, so before the tests are run. GoogleTest takes
// ownership of the environment and deletes it, hence the bare new.
const testing::Environment *const alsa_config = testing::AddGlobalTestEnvironment(new AlsaConfig);

// Low byte first, as 16-bit samples lie in the file. The cast to unsigned keeps the shift from
// dragging the sign along: -2 becomes 0xFFFE and is stored as FE FF.
Bytes le16(const std::vector<std::int16_t> &samples) {
    Bytes out;
    for (std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        out.push_back(std::byte(value & 0xFF));
        out.push_back(std::byte(value >> 8));
    }
    return out;
}

// Interleaved stereo frames whose every sample tells where it lies and in which sound.
std::vector<std::int16_t> numbered_frames(std::size_t frames, int tag) {
    // With tag 1 the left samples run from 1000 to 1996 and the right from -1000 to -1990; tag 2
    // starts at 2000, so two sounds cannot be confused. As 997 and 991 are different primes, a
    // left and right pair comes back only after 988027 frames, and a lost or repeated stretch
    // shows. A tag other than 0 gives no zero sample, so trimming silence takes nothing from the
    // sound. Tags must stay at 31 or below: 32 would reach 32996, past the 16-bit range.
    std::vector<std::int16_t> out;
    for (std::size_t f = 0; f < frames; ++f) {
        out.push_back(static_cast<std::int16_t>(tag * 1000 + static_cast<int>(f % 997)));
        out.push_back(static_cast<std::int16_t>(-tag * 1000 - static_cast<int>(f % 991)));
    }
    return out;
}

// 48000 Hz 16-bit stereo: the device's own format, so nothing is resampled.
Bytes stereo_48k(const std::vector<std::int16_t> &samples) {
    return testing_support::voc_sound_new(48000, 16, 2, 0x0004, le16(samples));
}

// Unsigned 8-bit samples are centred on 128; with an amplitude of 100 they stay between 28 and 228
// and never wrap. The pitch is given per sample: 440.0 / 22222 is 440 Hz at that rate.
Bytes sine_u8(std::size_t samples, double cycles_per_sample) {
    Bytes out;
    for (std::size_t i = 0; i < samples; ++i)
        out.push_back(std::byte(static_cast<std::uint8_t>(
            128 + std::lround(100 * std::sin(2 * Pi * cycles_per_sample * double(i))))));
    return out;
}

// Stereo frames up to the last that is not silent.
std::vector<std::int16_t> without_trailing_silence(std::vector<std::int16_t> samples) {
    // Both samples of a frame must be zero for it to go, and whole pairs are removed, so left and
    // right stay aligned. All-silent input comes back empty.
    while (samples.size() >= 2 && samples[samples.size() - 1] == 0 &&
           samples[samples.size() - 2] == 0)
        samples.resize(samples.size() - 2);
    return samples;
}

// The expected result for the tests: the file is run through the player alone, with no device, and
// its samples are gathered in the file's own rates and channels. The loop ends when render gives
// no more frames, so a file with an endless repeat must not be passed here.
std::vector<std::int16_t> decoded(const Bytes &file) {
    voice::VocPlayer player;
    player.start(std::span(file).subspan(voice::VocFileHeaderBytes));
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(512);
    for (;;) {
        // Render counts frames while the buffer holds samples, so the count has to be multiplied
        // by the channels; these are read before the call that produces the frames.
        const unsigned channels = player.format().channels;
        const std::size_t frames = player.render(buffer);
        if (frames == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(frames * channels));
    }
}

// Root mean square, the measure of level. Squares are summed as doubles, so long sounds cannot
// overflow, and an empty span gives 0 instead of dividing by zero.
double rms(std::span<const std::int16_t> samples) {
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// One back end on the capture PCM (or another of the test types that capture), with the
// status word and a wait on its changes. In device_args, @DIR@ stands for the run's directory.
class CaptureRun {
public:
    // Builds a device name such as capture:FILE="<dir>/heard.raw",RATE=22050,CHANNELS=1. The
    // arguments may need the run's directory, which does not exist until this object does, so
    // callers write @DIR@ and it is filled in here.
    explicit CaptureRun(std::string device_args = {}, const std::string &type = "capture") {
        capture_ = dir_.path() / "heard.raw";
        std::string device = type + ":FILE=\"" + capture_.string() + "\"";
        // Replaces every @DIR@, five characters long. The search starts from the front again after
        // each replacement, so the directory's own path must not contain that text.
        for (std::size_t at; (at = device_args.find("@DIR@")) != std::string::npos;)
            device_args.replace(at, 5, dir_.path().string());
        if (!device_args.empty())
            device += "," + device_args;
        // Called by the back end when the status word has changed. It takes no value, so it reads
        // the word itself; the lock covers the list as well as the wake-up, because a test may be
        // waiting or copying the list at that moment.
        driver_ = host::make_audio_back_end_on(device, [this] {
            std::lock_guard lock(mutex_);
            changes_.push_back(word_.load());
            changed_.notify_all();
        });
    }
    // Ends the back end while the word, the mutex and the played files still exist, since the
    // callback and the spans handed out refer to them.
    ~CaptureRun() { driver_->terminate(); }

    voice::DriverPort &driver() { return *driver_; }
    const std::filesystem::path &dir() const { return dir_.path(); }
    std::uint16_t word() const { return word_.load(); }
    // Must come before play, as the back end has no status word until then. It returns void
    // because the ASSERT macros leave a function without a value.
    void open() {
        ASSERT_EQ(driver_->initialise(), 0);
        driver_->set_status_word(&word_);
    }
    // Every file played stays where it is: a sound still playing is never written over.
    void play(const Bytes &file) {
        // The driver gets a view into this stored copy, so the bytes must outlive the playing. A
        // list leaves its earlier elements where they are when another is added.
        const Bytes &kept = files_.emplace_back(file);
        driver_->start_output(std::span<const std::byte>(kept).subspan(voice::VocFileHeaderBytes));
    }
    // True once the word is 0, false when the limit passes first. The condition is tested before
    // any waiting, so a word that is already 0 returns at once: call it after play, which has set
    // the word to 0xFFFF by the time it returns.
    bool wait_for_silence(std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return word_.load() == 0; });
    }
    // Returns a copy taken under the lock, because the callback may still be adding to the list.
    std::vector<std::uint16_t> changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    // What reached the capture file, without the silence that keeps the stream running after
    // a sound (the test sounds end on a loud frame).
    std::vector<std::int16_t> heard() const {
        return without_trailing_silence(read_capture(capture_));
    }
    std::vector<std::int16_t> heard_with_silence() const { return read_capture(capture_); }

private:
    // Reads the whole file anew on each call, so it can be used while the stream is still running.
    // A missing file gives no samples, and an odd last byte, half a sample, is dropped by the
    // division. The casts to unsigned char stop a low byte of 0x80 or more from spreading its sign
    // into the high one.
    static std::vector<std::int16_t> read_capture(const std::filesystem::path &capture) {
        std::ifstream in(capture, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::vector<std::int16_t> out(bytes.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        return out;
    }

    // Members are destroyed from the last to the first: the driver goes before everything its
    // callback and spans refer to, and the directory with the capture file goes last. Keep this
    // order when adding members.
    support::TempDirectory dir_;
    std::filesystem::path capture_;
    std::list<Bytes> files_;
    // Starts at 0, which is also the value for nothing playing.
    std::atomic<std::uint16_t> word_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    // The word's value at each callback, oldest first; guarded by the mutex.
    std::vector<std::uint16_t> changes_;
    std::unique_ptr<voice::DriverPort> driver_;
};

// Equal sample for sample; on a difference, says where, in frames of two samples.
testing::AssertionResult same_frames(const std::vector<std::int16_t> &heard,
                                     const std::vector<std::int16_t> &expected) {
    // The form with four iterators stops at the end of the shorter range. If 10 frames were heard
    // and 12 expected, all 10 match and the position is the end of what was heard, so the sizes
    // must be compared too; the message then names frame 10.
    const auto [at, _] =
        std::mismatch(heard.begin(), heard.end(), expected.begin(), expected.end());
    if (at == heard.end() && heard.size() == expected.size())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "heard " << heard.size() / 2 << " frames, expected " << expected.size() / 2
           << ", first difference at frame " << (at - heard.begin()) / 2;
}

// Stops, pauses and continues fade over 5 ms: 240 frames at the capture device's 48000 Hz.
constexpr std::size_t RampSamples = 2 * 240;

// The same frames, none lost or repeated, but for `ramps` fades in which a sample may only be
// quieter than it was.
testing::AssertionResult same_but_ramped(const std::vector<std::int16_t> &heard,
                                         const std::vector<std::int16_t> &expected,
                                         std::size_t ramps) {
    // Different lengths mean frames were lost or added, which no fade can explain; the strict
    // comparison then supplies the message saying where they part.
    if (heard.size() != expected.size())
        return same_frames(heard, expected);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i] == expected[i])
            continue;
        ++changed;
        // Magnitudes are compared, so a fade towards zero passes for positive and negative samples
        // alike.
        if (std::abs(heard[i]) > std::abs(expected[i]))
            return testing::AssertionFailure() << "sample " << i << " is louder than it was";
    }
    // Two fades allow 2 * 480 = 960 changed samples. Without this limit a sound that had gone
    // quiet throughout would pass.
    if (changed > ramps * RampSamples)
        return testing::AssertionFailure() << changed << " samples changed";
    return testing::AssertionSuccess();
}

bool is_prefix(std::span<const std::int16_t> part, std::span<const std::int16_t> whole) {
    // The size is tested first, so the comparison cannot read past the end of the whole. An empty
    // part is a prefix of anything.
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// 12000 frames at 48000 Hz last 250 ms. Equal samples show that nothing was altered on the way,
// and the time taken shows that the word did not fall early.
TEST(AlsaOutput, PlaysASoundInTheDevicesFormatSampleForSample) {
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(12000, 1)), testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    const auto started = Clock::now();
    run.play(file);
    // The word has to be set before start_output returns; otherwise the wait below would find the
    // initial 0 and end before any sound.
    EXPECT_EQ(run.word(), 0xFFFF);
    ASSERT_TRUE(run.wait_for_silence());
    const auto took = Clock::now() - started;
    // The word falls to 0 once the last frame has been heard, not when it was decoded.
    EXPECT_TRUE(same_frames(run.heard(), decoded(file)));
    EXPECT_GE(took, 200ms) << "a quarter of a second of sound";
}

// The two sounds last 0.3 s and 0.2 s, so about 24000 frames are due at 48000 Hz, give or take 480
// for the 2 percent. Samples cannot be compared one by one after resampling, so length, equal
// channels and level stand in for that.
TEST(AlsaOutput, ResamplesOtherRatesKeepingLengthAndLevel) {
    // 1000000 / (256 - 211) = 22222 Hz, then 1000000 / (256 - 156) = 10000 Hz: one resampler
    // for each rate, the first flushed when the rate changes.
    const Bytes first = sine_u8(6667, 440.0 / 22222);
    const Bytes second = sine_u8(2000, 440.0 / 10000);
    const Bytes file = testing_support::voc_file({testing_support::voc_sound(211, 0, first),
                                                  testing_support::voc_sound(156, 0, second),
                                                  testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    run.play(file);
    ASSERT_TRUE(run.wait_for_silence());
    const std::vector<std::int16_t> heard = run.heard();
    const double expected_frames = (6667.0 / 22222 + 2000.0 / 10000) * 48000;
    EXPECT_NEAR(double(heard.size() / 2), expected_frames, expected_frames * 0.02);
    bool channels_equal = true;
    for (std::size_t i = 0; i + 1 < heard.size(); i += 2)
        channels_equal = channels_equal && heard[i] == heard[i + 1];
    EXPECT_TRUE(channels_equal) << "mono goes to both channels";
    const std::vector<std::int16_t> source = decoded(file);
    // The source is mono and the capture stereo, but writing each sample twice leaves the root
    // mean square as it was, so the two can be compared directly.
    EXPECT_NEAR(rms(heard), rms(source), rms(source) * 0.1);
}

TEST(AlsaOutput, TakesTheRateAndChannelsTheDeviceOffers) {
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(9600, 1)), testing_support::voc_terminator()});
    CaptureRun run("RATE=22050,CHANNELS=1");
    run.open();
    run.play(file);
    ASSERT_TRUE(run.wait_for_silence());
    // 9600 frames at 48000 Hz are 0.2 s, which makes 4410 frames at 22050 Hz. The size is not
    // halved here because with one channel a sample is a frame.
    EXPECT_NEAR(double(run.heard().size()), 0.2 * 22050, 0.2 * 22050 * 0.02);
}

TEST(AlsaOutput, StopCutsTheSoundAndReturnsWithTheWordAtZero) {
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(48000, 1)), testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    run.play(file);
    std::this_thread::sleep_for(150ms);
    run.driver().stop_output();
    EXPECT_EQ(run.word(), 0);
    // The first reading waits 100 ms for what was still on its way to the file; a second one after
    // another 100 ms must find nothing added.
    std::this_thread::sleep_for(100ms);
    const std::size_t heard_after_stop = run.heard().size();
    std::this_thread::sleep_for(100ms);
    const std::vector<std::int16_t> heard = run.heard();
    EXPECT_EQ(heard.size(), heard_after_stop) << "nothing is heard once stopped";
    // The sound lasts a second and is stopped after about 150 ms, so less than half of it may have
    // been heard.
    EXPECT_LT(heard.size(), decoded(file).size() / 2);
    // The device keeps running: what it held plays, then a few milliseconds fade out.
    const std::size_t fade_samples = std::min<std::size_t>(heard.size(), 2 * 480);
    EXPECT_TRUE(is_prefix(std::span(heard).first(heard.size() - fade_samples), decoded(file)));
}

// The sound lasts 0.4 s and is paused after about 0.1 s, well before its end. Frames dropped at
// the pause, played twice or separated by silence would change the length or the samples and fail
// the last check.
TEST(AlsaOutput, PauseAndContinueLoseAndRepeatNothing) {
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(19200, 1)), testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    run.play(file);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(run.driver().pause_output(), 0);
    // Gives the fade and the frames already with the device time to reach the file before the size
    // is taken.
    std::this_thread::sleep_for(50ms);
    const std::size_t heard_when_paused = run.heard().size();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(run.heard().size(), heard_when_paused) << "a paused sound is not heard";
    EXPECT_NE(run.word(), 0) << "a paused sound counts as playing";
    EXPECT_EQ(run.driver().continue_output(), 0);
    ASSERT_TRUE(run.wait_for_silence());
    // Two fades are allowed for: one down at the pause, one up at the continue.
    EXPECT_TRUE(same_but_ramped(run.heard(), decoded(file), 2));
}

// A pass lasts 50 ms, so several have gone by when the loop is ended after 200 ms. The pass then
// playing must still finish, and the block after the loop must follow it.
TEST(AlsaOutput, EndLoopLetsAnEndlessRepeatFinish) {
    const std::vector<std::int16_t> looped = numbered_frames(2400, 1);
    const std::vector<std::int16_t> after = numbered_frames(2400, 2);
    const Bytes file = testing_support::voc_file(
        {testing_support::voc_repeat(0xFFFF), stereo_48k(looped), testing_support::voc_repeat_end(),
         stereo_48k(after), testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    run.play(file);
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(run.word(), 0) << "an endless repeat goes on";
    EXPECT_EQ(run.driver().end_loop(0), 0);
    ASSERT_TRUE(run.wait_for_silence());
    const std::vector<std::int16_t> heard = run.heard();
    ASSERT_GE(heard.size(), looped.size() * 3);
    // Holds for the whole capture because the block after the loop is as long as one pass, 4800
    // samples; a pass cut short would leave a remainder.
    EXPECT_EQ(heard.size() % looped.size(), 0u) << "every pass plays to its end";
    EXPECT_TRUE(std::equal(after.begin(), after.end(), heard.end() - long(after.size())));
}

// The capture is split from its end: the new sound must be there at full length, and whatever
// precedes it must be the beginning of the old one.
TEST(AlsaOutput, StartingWhilePlayingDropsTheOldSound) {
    const Bytes old_file = testing_support::voc_file(
        {stereo_48k(numbered_frames(48000, 1)), testing_support::voc_terminator()});
    const Bytes new_file = testing_support::voc_file(
        {stereo_48k(numbered_frames(4800, 2)), testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    run.play(old_file);
    std::this_thread::sleep_for(100ms);
    run.play(new_file);
    EXPECT_EQ(run.word(), 0xFFFF);
    ASSERT_TRUE(run.wait_for_silence());
    const std::vector<std::int16_t> heard = run.heard();
    const std::vector<std::int16_t> fresh = decoded(new_file);
    // More than the new sound must have been heard, or the old one never played and the split
    // below would leave nothing to check.
    ASSERT_GT(heard.size(), fresh.size());
    const std::span<const std::int16_t> before(heard.data(), heard.size() - fresh.size());
    EXPECT_TRUE(is_prefix(before, decoded(old_file)));
    // The old sound's fade is mixed into the new one's first 5 ms.
    EXPECT_TRUE(std::equal(fresh.begin() + RampSamples, fresh.end(),
                           heard.begin() + long(before.size() + RampSamples)));
    // A second 0 in the list would be the end of the dropped sound, which must not be reported as
    // if the new one had finished.
    EXPECT_EQ(run.changes(), std::vector<std::uint16_t>{0}) << "only the new sound's end";
}

// Silent frames from the end of `first` to the start of `second`, as heard one after the other.
std::size_t silent_frames_between(const std::vector<std::int16_t> &heard, std::size_t first,
                                  std::size_t second) {
    // With too few samples for both sounds there is no gap to measure, so the whole length in
    // frames is returned.
    if (heard.size() < 2 * (first + second))
        return heard.size() / 2;
    std::size_t silent = 0;
    // Counting stops at the first frame with a sample other than 0. The numbered frames contain no
    // zero, so that frame is the first of the second sound.
    for (std::size_t i = 2 * first; i + 1 < heard.size() && heard[i] == 0 && heard[i + 1] == 0;
         i += 2)
        ++silent;
    return silent;
}

// A sound server that takes whole quanta once a cycle and waits while less than one is queued
// (pipewire-pulse does) cannot be made to give silence back: the silence after a sound only
// carries its tail out, and no more follows it, so the next sound waits behind a few frames of
// it however long the board was quiet. A server that waits for more than that silence still
// hears every tail, a moment later.
TEST(AlsaOutput, OnAServerOfWholeQuantaTheNextSoundWaitsBehindAFewFramesOfSilence) {
    const Bytes first = testing_support::voc_file(
        {stereo_48k(numbered_frames(4800, 1)), testing_support::voc_terminator()});
    // 4810 frames are 20 periods of 240 and 10 frames more, so this sound does not end on a
    // period's edge and its tail has to be carried out by silence.
    const Bytes second = testing_support::voc_file(
        {stereo_48k(numbered_frames(4810, 2)), testing_support::voc_terminator()});
    struct Case {
        const char *quantum;
        std::size_t most_silence; // frames
    };
    // A period and an eighth at the device's 48000 Hz, where 300 ms of quiet are 14400 frames;
    // the server that waits for more is kept running on silence.
    const Case cases[] = {
        {"QUANTUM=256", 270  },
        {"QUANTUM=512", 48000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantum);
        CaptureRun run(c.quantum);
        run.open();
        run.play(first);
        ASSERT_TRUE(run.wait_for_silence(8s));
        std::this_thread::sleep_for(300ms);
        run.play(second);
        ASSERT_TRUE(run.wait_for_silence(8s));
        // The untrimmed capture is needed, as the silence between the sounds is what is measured.
        // Silence may also follow the second sound, so only as many samples as that sound has are
        // compared below.
        const std::vector<std::int16_t> heard = run.heard_with_silence();
        const std::vector<std::int16_t> one = decoded(first);
        const std::vector<std::int16_t> two = decoded(second);
        ASSERT_GE(heard.size(), one.size() + two.size());
        EXPECT_TRUE(is_prefix(one, heard)) << "the first sound is heard whole";
        const std::size_t silent = silent_frames_between(heard, one.size() / 2, 0);
        EXPECT_LT(silent, c.most_silence);
        const auto after = heard.begin() + long(one.size() + 2 * silent);
        // Must precede the comparison, which would otherwise read past the end of the capture.
        ASSERT_GE(heard.end() - after, long(two.size()));
        EXPECT_TRUE(std::equal(two.begin(), two.end(), after)) << "the second is heard whole";
    }
}

// A stream that runs dry on the silence between sounds (a sound server's cycle came before the
// next write) has lost nothing: that underrun does not count towards the device's failure, as
// one in the middle of a sound does. The capture device runs dry 20 ms after each write here.
TEST(AlsaOutput, AnUnderrunInSilenceIsNoFailureButOneInASoundIs) {
    struct Case {
        const char *what;
        bool silence;
        bool fails;
    };
    const Case cases[] = {
        {"silence runs dry six times", true,  false},
        {"a sound runs dry six times", false, true },
    };
    // Both buffers hold 960 stereo frames, so the device's period must not be longer than that:
    // the loop takes one period from their front.
    const std::vector<std::int16_t> silence(2 * 960, 0);
    const std::vector<std::int16_t> sound = numbered_frames(960, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory and a new output for each case, so underruns of one do not count in the
        // other.
        support::TempDirectory dir;
        host::AlsaPcmOutput pcm("capture:FILE=\"" + (dir.path() / "heard.raw").string() + "\"");
        ASSERT_TRUE(pcm.open());
        ASSERT_EQ(pcm.config().channels, 2u);
        // Seven writes leave six gaps. The 30 ms pause is longer than the 20 ms the device lasts,
        // so each write from the second on finds the stream dry. The loop stops early once the
        // output has given up.
        for (int i = 0; i < 7 && !pcm.failed(); ++i) {
            const std::span<const std::int16_t> frames =
                std::span(c.silence ? silence : sound).first(2 * pcm.config().period_frames);
            if (c.silence)
                pcm.write_silence(frames);
            else
                pcm.write(frames);
            std::this_thread::sleep_for(30ms);
        }
        EXPECT_EQ(pcm.failed(), c.fails);
    }
}

// The marker lies between two sounds, so its value must come first and the 0 of the end after it.
// The 0xFFFF set at the start does not appear, as starting makes no callback.
TEST(AlsaOutput, PassedMarkerIsStoredInTheStatusWord) {
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(4800, 1)), testing_support::voc_marker(7),
         stereo_48k(numbered_frames(4800, 2)), testing_support::voc_terminator()});
    CaptureRun run;
    run.open();
    run.play(file);
    ASSERT_TRUE(run.wait_for_silence());
    EXPECT_EQ(run.changes(), (std::vector<std::uint16_t>{7, 0}));
}

TEST(AlsaOutput, NullDeviceIsPacedByTheClock) {
    // ALSA's null PCM takes any amount at once: the sound must still last its length, and
    // waiting for it must not keep a processor busy.
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(14400, 1)), testing_support::voc_terminator()});
    std::atomic<std::uint16_t> word{0};
    // With an empty callback nothing reports the end, so the test polls the word itself.
    std::unique_ptr<voice::DriverPort> driver = host::make_audio_back_end_on("null", {});
    ASSERT_EQ(driver->initialise(), 0);
    driver->set_status_word(&word);
    // std::clock counts processor time of the whole process, the back end's threads and this
    // polling loop included; a thread spinning through the 0.3 s would go over the 0.15 s limit.
    const std::clock_t cpu_before = std::clock();
    const auto started = Clock::now();
    driver->start_output(std::span<const std::byte>(file).subspan(voice::VocFileHeaderBytes));
    while (word.load() != 0 && Clock::now() - started < 5s)
        std::this_thread::sleep_for(1ms);
    const auto took = Clock::now() - started;
    const double cpu_s = double(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    driver->terminate();
    EXPECT_GE(took, 250ms) << "0.3 s of sound";
    EXPECT_LT(took, 3s);
    EXPECT_LT(cpu_s, 0.15);
}

// A machine without a sound device is an ordinary case: initialise answers 1 instead of 0, and the
// messages ALSA writes to standard error by default must not appear.
TEST(AlsaOutput, DeviceThatCannotBeOpenedReportsNoCardQuietly) {
    setenv("AUDIODEV", "sonikeys_no_such_device", 1);
    testing::internal::CaptureStderr();
    std::unique_ptr<voice::DriverPort> driver = host::make_audio_back_end({});
    const std::uint16_t result = driver->initialise();
    const std::string printed = testing::internal::GetCapturedStderr();
    // Unset before the checks, so the false name does not reach later tests.
    unsetenv("AUDIODEV");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed, "");
}

// Each case sets one variable and leaves the other unset, so the capture file can have come from
// that one alone. No sound is played: opening the device is enough to create the file.
TEST(AlsaOutput, AudiodevNamesTheDeviceAndDefaultIsTheFallback) {
    struct Case {
        const char *what;
        bool set_audiodev;
    };
    for (const Case &c : {
             Case{"AUDIODEV set",   true },
             Case{"AUDIODEV unset", false}
    }) {
        SCOPED_TRACE(c.what);
        support::TempDirectory dir;
        const std::string capture = (dir.path() / "heard.raw").string();
        if (c.set_audiodev)
            setenv("AUDIODEV", ("capture:FILE=\"" + capture + "\"").c_str(), 1);
        else
            setenv(SONIKEYS_TEST_ALSA_CAPTURE_ENV, capture.c_str(), 1);
        std::unique_ptr<voice::DriverPort> driver = host::make_audio_back_end({});
        ASSERT_EQ(driver->initialise(), 0);
        driver->terminate();
        unsetenv("AUDIODEV");
        unsetenv(SONIKEYS_TEST_ALSA_CAPTURE_ENV);
        EXPECT_TRUE(std::filesystem::exists(capture)) << "the device opened its capture file";
    }
}

// Signals meant for the process, such as a terminate request, are to be handled by other threads.
// Fault signals must stay unblocked: POSIX leaves the outcome undefined when a thread raises one
// of them while it is blocked, so a handler could not be relied on.
TEST(AlsaOutput, TheWritingThreadTakesNoSignalButThoseItsOwnFaultsRaise) {
    host::AlsaPcmOutput pcm("null");
    sigset_t mask{};
    std::thread writer([&] {
        pcm.enter_writing_thread();
        // With a null set the call changes nothing and just reads this thread's mask. The join
        // below makes the result visible to the test's thread without a lock.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    });
    writer.join();
    for (int blocked : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGPIPE}) {
        SCOPED_TRACE(blocked);
        EXPECT_EQ(sigismember(&mask, blocked), 1);
    }
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(fault);
        EXPECT_EQ(sigismember(&mask, fault), 0);
    }
}

// The back end on the faulty test device, whose fault holds while a file of the run exists.
class FaultyRun : public CaptureRun {
public:
    // Gives arguments such as FAULT=xrun,SWITCH="@DIR@/fault-on",AFTER=2400; the extra text is
    // appended as it is and so must begin with its own comma.
    FaultyRun(const std::string &fault, const std::string &more = {})
        : CaptureRun("FAULT=" + fault + ",SWITCH=\"@DIR@/fault-on\"" + more, "faulty") {}
    // Runs before the base destructor, so the fault is lifted by the time the driver is terminated
    // and the directory removed.
    ~FaultyRun() { set_fault(false); }

    void set_fault(bool on) {
        // The temporary stream is closed at the end of its statement, so the file exists when the
        // method returns. Removing a file that is not there is no error, so the fault can be
        // lifted twice.
        if (on)
            std::ofstream(switch_file()).put('1');
        else
            std::filesystem::remove(switch_file());
    }

private:
    std::filesystem::path switch_file() const { return dir() / "fault-on"; }
};

// Processor time of all threads of the process, which takes in the back end's own.
double cpu_seconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Dumps as ALSA writes them, cut to their first lines (the setup that follows names no kind).
TEST(PcmKind, TheKindOfADeviceIsToldFromItsDump) {
    constexpr const char *Setup = "Its setup is:\n  stream       : PLAYBACK\n"
                                  "  access       : RW_INTERLEAVED\n  format       : S16_LE\n";
    struct Case {
        const char *what;
        bool io_plugin;
        std::string dump;
        host::PcmKind expected; // pipewire, takes_back, wakes_while_stopped
    };
    // The dump's first line tells the plugins apart. An unknown plugin and an empty dump give the
    // same answer, with no ability assumed.
    const Case cases[] = {
        {"a kernel device gives its ring back",
         false,                                                                    std::string("Hardware PCM card 0 'HDA Intel PCH' device 0 subdevice 0\n") + Setup,
         {false, true, false}                                                                                                                                                              },
        {"PipeWire's plugin reads its ring at the graph's cycle",
         true,                                                                     std::string("ALSA <-> PipeWire PCM I/O Plugin\n") + Setup,
         {true, true, false}                                                                                                                                                               },
        {"the pulse plugin cannot take frames back and polls while stopped",
         true,                                                                     std::string("ALSA <-> PulseAudio PCM I/O Plugin\n") + Setup,
         {false, false, true}                                                                                                                                                              },
        {"another I/O plugin neither",
         true,                                                                     std::string("SONIKEYS paced\n") + Setup,
         {false, false, false}                                                                                                                                                             },
        {"an I/O plugin whose dump could not be had",                        true, "",                                                                                {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::pcm_kind(c.io_plugin, c.dump), c.expected);
    }
}

// One row for the parameterised test: the fault, and further device arguments with a leading
// comma, or an empty string for none.
struct DeviceFault {
    const char *name; // of the test case
    const char *fault;
    const char *more;
};

// GoogleTest finds this by the argument's namespace. Without it a failure would print the struct's
// raw bytes, which are pointers and tell the reader nothing.
void PrintTo(const DeviceFault &fault, std::ostream *out) {
    *out << fault.fault << fault.more;
}

class FailingAlsaDevice : public testing::TestWithParam<DeviceFault> {};

// Goes through a whole failure: the device opens well, fails during a 3 s sound, is left alone for
// a second, then works again. The same back end must recover without being initialised anew.
TEST_P(FailingAlsaDevice, EndsTheSoundWaitsIdleAndIsHeardOnceBack) {
    const Bytes long_sound = testing_support::voc_file(
        {stereo_48k(numbered_frames(3 * 48000, 1)), testing_support::voc_terminator()});
    const Bytes short_sound = testing_support::voc_file(
        {stereo_48k(numbered_frames(4800, 2)), testing_support::voc_terminator()});
    const DeviceFault &c = GetParam();
    FaultyRun run(c.fault, c.more);
    run.open();
    // Set after open, so initialise succeeds and the fault strikes during playing.
    run.set_fault(true);
    run.play(long_sound);
    ASSERT_TRUE(run.wait_for_silence(8s)) << "the sound ends as one that played out";
    ASSERT_FALSE(run.changes().empty());
    EXPECT_EQ(run.changes().back(), 0) << "and the key loop is told";
    // Measured over a second in which nothing plays: retrying the broken device without pause
    // would use far more than the tenth of a second allowed.
    const double cpu_before = cpu_seconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(cpu_seconds() - cpu_before, 0.1) << "a failing device costs no time";

    run.set_fault(false);
    // What the long sound left in the file is subtracted. Of the 4800 new frames 4000 must arrive,
    // which leaves room for a few lost while the device comes back.
    const std::size_t heard_before = run.heard().size();
    run.play(short_sound);
    ASSERT_TRUE(run.wait_for_silence(8s));
    EXPECT_GE(run.heard().size(), heard_before + 2 * 4000) << "the next sound is heard";
}

const DeviceFault DeviceFaults[] = {
    {"xrun",       "xrun",    ""              },
    {"xrun_later", "xrun",    ",AFTER=2400"   },
    {"suspend",    "suspend", ""              },
    {"stall",      "stall",   ",AFTER=2400"   },
    {"block",      "block",   ",BLOCK_MS=1100"},
    {"gone",       "gone",    ""              },
};

INSTANTIATE_TEST_SUITE_P(Faults, FailingAlsaDevice, testing::ValuesIn(DeviceFaults),
                         [](const testing::TestParamInfo<DeviceFault> &param) {
                             // GoogleTest puts this name at the end of the test's own, so it must
                             // be unique and made of letters, digits and underscores.
                             return std::string(param.param.name);
                         });

// The device may hold a write for 20 s, yet terminate must return within a second and leave the
// word at 0. It is called again when the run is destroyed, so a second call has to be harmless.
TEST(AlsaOutput, TerminateDoesNotWaitForADeviceThatHoldsAWrite) {
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(48000, 1)), testing_support::voc_terminator()});
    FaultyRun run("block", ",BLOCK_MS=20000");
    run.open();
    run.set_fault(true);
    run.play(file);
    std::this_thread::sleep_for(200ms);
    const auto started = Clock::now();
    run.driver().terminate();
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_EQ(run.word(), 0);
    // The write let go returns now, and the thread ends on its own.
    run.set_fault(false);
    // Time for the thread that was let go to finish before the run and its directory are
    // destroyed.
    std::this_thread::sleep_for(100ms);
}

TEST(VocFilePlayer, PlaysAFileToItsEnd) {
    support::TempDirectory dir;
    const Bytes file = testing_support::voc_file(
        {stereo_48k(numbered_frames(4800, 1)), testing_support::voc_terminator()});
    const std::string capture = (dir.path() / "heard.raw").string();
    setenv(SONIKEYS_TEST_ALSA_CAPTURE_ENV, capture.c_str(), 1);
    // Returns when the sound has ended, so the capture can be read straight afterwards, with no
    // status word to wait on. AUDIODEV is unset here, so the default device is used and the
    // variable set above names its file.
    const int result =
        host::play_voice_data(std::span<const std::byte>(file).subspan(voice::VocFileHeaderBytes));
    unsetenv(SONIKEYS_TEST_ALSA_CAPTURE_ENV);
    EXPECT_EQ(result, host::PlayedToEnd);
    std::ifstream in(capture, std::ios::binary);
    std::vector<std::int16_t> heard(std::filesystem::file_size(capture) / 2);
    // The bytes go straight into the samples, which relies on a little-endian host.
    in.read(reinterpret_cast<char *>(heard.data()), static_cast<std::streamsize>(heard.size() * 2));
    EXPECT_EQ(without_trailing_silence(heard), decoded(file));
}

// Even with no voice data the missing device is what gets reported.
TEST(VocFilePlayer, ReportsAMissingDevice) {
    setenv("AUDIODEV", "sonikeys_no_such_device", 1);
    EXPECT_EQ(host::play_voice_data({}), host::NoAudioDevice);
    unsetenv("AUDIODEV");
}

} // namespace
