// Streamed files through the board's audio back end into the test capture device: what was
// heard is what the file decodes to at the device's rate, and what the same frames in a VOC
// file play as at any other rate; the controls act as they do on a VOC sound.
#include "host/linux/audio_back_end.h"
#include "host/linux/posix_file_system.h"
#include "peer_files.h"
#include "temp_directory.h"
#include "test_alsa_config.h"
#include "voc_builder.h"
#include "voice/voc_blocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::Bytes;

// Sets the process environment before the first test runs, so that it is in place when a
// CaptureRun opens its device.
class AlsaConfig : public testing::Environment {
public:
    void SetUp() override {
        // The last argument, 0, keeps a value that is already set, so another configuration can be
        // given from outside.
        setenv("ALSA_CONFIG_PATH", SONIKEYS_TEST_ALSA_CONFIG, 0);
        // This variable and the next are removed so that values inherited from the shell don't
        // carry over into the tests.
        unsetenv("AUDIODEV");
        unsetenv(SONIKEYS_TEST_ALSA_CAPTURE_ENV);
    }
};
// Registered while statics are initialised, before the tests are run. GoogleTest owns the object
// and deletes it, so nothing here may.
const testing::Environment *const alsa_config = testing::AddGlobalTestEnvironment(new AlsaConfig);

constexpr unsigned DeviceRateHz = 48000;     // the capture device's, two channels
// Counted in samples, not frames: 5 ms at 48000 Hz is 240 frames, and two channels make that 480
// samples.
constexpr std::size_t RampSamples = 2 * 240; // 5 ms at the device's rate

// One back end on the capture device, with the status word and a wait on its changes.
class CaptureRun {
public:
    CaptureRun() {
        capture_ = dir_.path() / "heard.raw";
        driver_ =
            host::make_audio_back_end_on("capture:FILE=\"" + capture_.string() + "\"", [this] {
                // The lock keeps a notice from another thread from falling between the waiter's
                // look at word_ and its going to sleep, where it would be lost and the wait would
                // run to its limit.
                std::lock_guard lock(mutex_);
                changed_.notify_all();
            });
        EXPECT_EQ(driver_->initialise(), 0);
        driver_->set_status_word(&word_);
    }
    ~CaptureRun() { driver_->terminate(); }

    voice::DriverPort &driver() { return *driver_; }
    std::uint16_t word() const { return word_.load(); }
    void stream(const std::filesystem::path &path) {
        host::FileError error = host::FileError::None;
        // ASSERT returns from this helper only; the calling test goes on after a failure.
        ASSERT_EQ(driver_->start_stream(host::open_regular_file_without_blocking(path, error)), 0);
    }
    void play_voc(const Bytes &file) {
        // The span given to the driver points into this member, not into the caller's argument.
        // Replacing it while a sound still plays could pull the data from under the driver, so the
        // tests wait for silence first.
        voc_ = file;
        driver_->start_output(std::span<const std::byte>(voc_).subspan(voice::VocFileHeaderBytes));
    }
    bool wait_for_silence(std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        // The word is tested before the first sleep, so this returns at once when nothing plays.
        // False means that the limit passed with a sound still playing.
        return changed_.wait_for(lock, limit, [this] { return word_.load() == 0; });
    }
    // What reached the device, from the first frame of sound to the last.
    std::vector<std::int16_t> heard() const {
        std::ifstream in(capture_, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::vector<std::int16_t> out(bytes.size() / 2);
        // Low byte first: the bytes 34 12 become 0x1234. Without the casts to unsigned char, a low
        // byte of 0x80 or more would be sign-extended and fill the high byte with ones.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        std::size_t first = 0;
        // Moves by whole frames, so left and right never change places: 0 0 0 5 starts at index 2,
        // keeping the silent left sample of the first frame with sound. A capture of nothing but
        // silence ends up empty.
        while (first + 1 < out.size() && out[first] == 0 && out[first + 1] == 0)
            first += 2;
        std::size_t last = out.size();
        while (last >= first + 2 && out[last - 1] == 0 && out[last - 2] == 0)
            last -= 2;
        return {out.begin() + static_cast<long>(first), out.begin() + static_cast<long>(last)};
    }
    // Called once the sound has ended. Should the device write on from its old offset, the gap
    // reads as zeros, which heard() trims as silence.
    void forget_heard() { std::filesystem::resize_file(capture_, 0); }
    support::TempDirectory &dir() { return dir_; }

private:
    support::TempDirectory dir_;
    std::filesystem::path capture_;
    Bytes voc_;
    std::atomic<std::uint16_t> word_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    // Declared last so that it is destroyed first, while the status word, the mutex and the
    // condition its callback uses still exist.
    std::unique_ptr<voice::DriverPort> driver_;
};

// Samples from the first frame of sound to the last, as heard() gives them.
std::vector<std::int16_t> trimmed(std::vector<std::int16_t> samples) {
    // Has to follow the same rule as heard(): test signals can start or end with silent frames,
    // and trimming only one side would shift the comparison.
    std::size_t first = 0;
    while (first + 1 < samples.size() && samples[first] == 0 && samples[first + 1] == 0)
        first += 2;
    samples.erase(samples.begin(), samples.begin() + static_cast<long>(first));
    while (samples.size() >= 2 && samples[samples.size() - 1] == 0 &&
           samples[samples.size() - 2] == 0)
        samples.resize(samples.size() - 2);
    return samples;
}

// The decoded frames on the device's two channels, as the board maps channels (the first
// two of more), from the first frame of sound to the last.
std::vector<std::int16_t> on_two_channels(const peers::Decoded &d) {
    std::vector<std::int16_t> out;
    const std::size_t channels = d.format.channels;
    // Frame 2 of a six-channel file gives samples 12 and 13; frame 2 of a mono file gives sample 2
    // twice. The channel count must not be zero.
    for (std::size_t f = 0; f < d.samples.size() / channels; ++f) {
        out.push_back(d.samples[f * channels]);
        out.push_back(d.samples[f * channels + (channels > 1 ? 1 : 0)]);
    }
    return trimmed(out);
}

Bytes le16(const std::vector<std::int16_t> &samples) {
    Bytes out;
    for (const std::int16_t sample : samples) {
        // Made unsigned before the shift so that no sign bits come down: -2 is 0xFFFE and goes out
        // as FE FF.
        const auto value = static_cast<std::uint16_t>(sample);
        out.push_back(std::byte(value & 0xFF));
        out.push_back(std::byte(value >> 8));
    }
    return out;
}

std::string sox_write(const support::TempDirectory &dir, unsigned rate_hz, unsigned channels,
                      const std::string &arguments, const std::string &name, double seconds) {
    const std::string in = dir.prefix() + "source.f64";
    peers::write_f64(
        in, peers::test_signal(static_cast<std::size_t>(rate_hz * seconds), channels, rate_hz));
    const std::string out = dir.prefix() + name;
    const bool ok =
        peers::run("sox -D -t raw -r " + std::to_string(rate_hz) + " -e floating-point -b 64 -c " +
                   std::to_string(channels) + " '" + in + "' " + arguments + " '" + out + "'");
    // EXPECT and not ASSERT, which can't be used in a function that returns a value. The path is
    // returned even when sox failed, and the caller's decode then has to catch it.
    EXPECT_TRUE(ok) << name;
    return out;
}

// At the device's own rate no resampling comes between, so what was captured can be compared
// sample for sample. The expected frames come from the same reader, which lets the lossy Ogg file
// be held to equality too.
TEST(StreamedSound, AtTheDevicesRateEverySampleIsHeardAsTheFileDecodes) {
    if (!peers::has_program("sox"))
        GTEST_SKIP() << "no sox here";
    struct Case {
        const char *what;
        unsigned channels;
        const char *arguments;
        const char *name;
    };
    const Case cases[] = {
        {"FLAC 16-bit stereo",  2, "-b 16", "s.flac" },
        {"WAV 24-bit mono",     1, "-b 24", "m.wav"  },
        {"AIFF 16-bit stereo",  2, "-b 16", "s.aiff" },
        {"Ogg Vorbis stereo",   2, "-C 5",  "s.ogg"  },
        {"WAV of six channels", 6, "-b 16", "six.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CaptureRun run;
        const std::string file =
            sox_write(run.dir(), DeviceRateHz, c.channels, c.arguments, c.name, 0.3);
        const std::optional<peers::Decoded> decoded = peers::decode_with_board(file);
        ASSERT_TRUE(decoded);
        run.stream(file);
        // The word has to be set as soon as the start returns, or wait_for_silence() would take
        // the sound as already over.
        EXPECT_EQ(run.word(), 0xFFFF);
        ASSERT_TRUE(run.wait_for_silence());
        EXPECT_TRUE(run.heard() == on_two_channels(*decoded))
            << run.heard().size() << " samples heard of " << on_two_channels(*decoded).size();
        EXPECT_FALSE(run.driver().take_stream_failure());
    }
}

// Resampled sound can't be compared with the decoded frames directly, so the same frames are
// played from a VOC file and the two captures must be equal.
TEST(StreamedSound, OtherRatesAndChannelsAreHeardAsTheSameFramesInAVocFile) {
    if (!peers::has_program("sox"))
        GTEST_SKIP() << "no sox here";
    struct Case {
        unsigned rate_hz;
        unsigned channels;
        const char *name;
    };
    const Case cases[] = {
        {8000,   1, "a.wav" },
        {22050,  2, "b.flac"},
        {44100,  2, "c.flac"},
        {96000,  1, "d.wav" },
        {192000, 2, "e.flac"},
        {11025,  1, "f.aiff"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRun run;
        const std::string file = sox_write(run.dir(), c.rate_hz, c.channels, "-b 16", c.name, 0.2);
        const std::optional<peers::Decoded> decoded = peers::decode_with_board(file);
        ASSERT_TRUE(decoded);
        const Bytes voc_file = testing_support::voc_file(
            {testing_support::voc_sound_new(c.rate_hz, 16, static_cast<std::uint8_t>(c.channels),
                                            0x0004, le16(decoded->samples)),
             testing_support::voc_terminator()});
        // The first sound of a rate plays on a spare resampler while that rate's own is
        // made: both are compared on the rate's own.
        run.play_voc(voc_file);
        ASSERT_TRUE(run.wait_for_silence());
        run.forget_heard();
        run.stream(file);
        ASSERT_TRUE(run.wait_for_silence());
        const std::vector<std::int16_t> streamed = run.heard();
        run.forget_heard();
        run.play_voc(voc_file);
        ASSERT_TRUE(run.wait_for_silence());
        const std::vector<std::int16_t> voc = run.heard();
        // Two empty captures would also be equal, so silence from both must not pass.
        EXPECT_FALSE(voc.empty());
        EXPECT_TRUE(streamed == voc)
            << streamed.size() << " samples streamed, " << voc.size() << " from the VOC file";
    }
}

TEST(StreamedSound, PauseContinueAndStopActAsOnAVocSound) {
    if (!peers::has_program("sox"))
        GTEST_SKIP() << "no sox here";
    CaptureRun run;
    const std::string file = sox_write(run.dir(), DeviceRateHz, 2, "-b 16", "long.flac", 1.0);
    const std::optional<peers::Decoded> decoded = peers::decode_with_board(file);
    ASSERT_TRUE(decoded);
    run.stream(file);
    // The sound lasts a second, so the pause falls well inside it.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(run.driver().pause_output(), 0);
    EXPECT_EQ(run.word(), 0xFFFF) << "a paused sound counts as playing";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(run.driver().continue_output(), 0);
    EXPECT_EQ(run.driver().end_loop(0), 0) << "Enter is taken, and changes nothing";
    ASSERT_TRUE(run.wait_for_silence());
    // Nothing lost or repeated: the frames around the pause are only faded.
    const std::vector<std::int16_t> heard = run.heard();
    const std::vector<std::int16_t> expected = on_two_channels(*decoded);
    ASSERT_EQ(heard.size(), expected.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        changed += heard[i] != expected[i] ? 1 : 0;
        // A fade may only make a sample quieter; the 1 leaves room for rounding.
        ASSERT_LE(std::abs(heard[i]), std::abs(expected[i]) + 1) << "sample " << i;
    }
    // One ramp down into the pause and one up out of it, at most 960 samples in all.
    EXPECT_LE(changed, 2 * RampSamples);

    run.forget_heard();
    run.stream(file);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(run.driver().stop_output(), 0);
    EXPECT_EQ(run.word(), 0);
    std::this_thread::sleep_for(100ms);
    // Stopped after about 100 ms of a second; the limit of half the sound leaves room for a slow
    // machine.
    EXPECT_LT(run.heard().size(), expected.size() / 2) << "the stop cut the sound";
}

TEST(StreamedSound, AFileCutShortFadesOutAtTheCutAndOneWithNothingInItFails) {
    if (!peers::has_program("sox"))
        GTEST_SKIP() << "no sox here";
    CaptureRun run;
    const std::string whole = sox_write(run.dir(), DeviceRateHz, 2, "-b 16", "cut.wav", 0.4);
    const std::optional<peers::Decoded> decoded = peers::decode_with_board(whole);
    ASSERT_TRUE(decoded);
    std::filesystem::resize_file(whole, std::filesystem::file_size(whole) / 2);
    const std::optional<peers::Decoded> cut = peers::decode_with_board(whole);
    ASSERT_TRUE(cut && cut->faulted);
    run.stream(whole);
    ASSERT_TRUE(run.wait_for_silence());
    const std::vector<std::int16_t> heard = run.heard();
    const std::vector<std::int16_t> expected = on_two_channels(*cut);
    ASSERT_EQ(heard.size(), expected.size());
    // The fade covers the last 480 samples, so only those before it must match exactly.
    const std::size_t fade_from = heard.size() - RampSamples;
    EXPECT_TRUE(
        std::equal(heard.begin(), heard.begin() + static_cast<long>(fade_from), expected.begin()));
    // The last 5 ms fade towards silence: the last frame is at most a 240th of its level.
    EXPECT_LE(std::abs(heard.back()), std::abs(expected.back()) / 200 + 1);
    // A file that gave some sound before its cut doesn't count as a failed stream.
    EXPECT_FALSE(run.driver().take_stream_failure());

    // The length is given because the text holds zero bytes, at the first of which the string
    // would otherwise end. The file stops right after the name of its format chunk.
    run.dir().write_file("NOTHING.WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    run.stream(run.dir().path() / "NOTHING.WAV");
    ASSERT_TRUE(run.wait_for_silence());
    EXPECT_TRUE(run.driver().take_stream_failure());
    EXPECT_FALSE(run.driver().take_stream_failure()) << "told once";
}

} // namespace
