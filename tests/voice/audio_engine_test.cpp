#include "voice/audio_engine.h"
#include "voice/channel_map.h"
#include "voice/frame_source.h"
#include "voice/sinc_resampler.h"
#include "voice/stream/audio_stream.h"

#include "voc_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

// A sound card without a speaker: keeps what it is given in a ring of its own and plays it at
// its sample rate by the clock, or (instant) takes everything at once as ALSA's null does.
// What it played is kept, so a test sees exactly what a listener would have heard. Like a
// sound card's ring, it gives back frames not played yet.
class FakePcm : public host::PcmOutput {
public:
    enum class Mode { Paced, Instant };
    explicit FakePcm(Mode mode = Mode::Paced) : mode_(mode) {}

    bool opens = true;
    // As the pulse plugin's stream, which goes on waking the process while stopped.
    std::atomic<bool> wakes{false};
    // Calls back once, on the audio thread, when the device is first asked for its delay after
    // it has played `frames`: for a sound of that many, the moment between its end and the
    // engine's saying so.
    void when_heard_out(std::size_t frames, std::function<void()> call) {
        std::lock_guard lock(mutex_);
        heard_out_frames_ = frames;
        on_heard_out = std::move(call);
    }
    // Faults: a device that is gone (writes fail, opens fail), one that consumes nothing, one
    // whose write does not return while it blocks.
    std::atomic<bool> gone{false};
    std::atomic<bool> stalled{false};
    std::atomic<bool> blocking{false};
    host::PcmConfig config_value{48000, 2, 240, 960};

    void enter_writing_thread() override {
        std::lock_guard lock(mutex_);
        writing_thread_ = std::this_thread::get_id();
        entered_before_writes_ = writes_ == 0;
    }
    bool open() override {
        std::lock_guard lock(mutex_);
        ++open_calls_;
        open_ = opens && !gone;
        failed_ = false;
        return open_;
    }
    bool failed() const override {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    void close() override {
        std::lock_guard lock(mutex_);
        open_ = false;
        queued_.clear();
        transferred_ = consumed_;
        running_ = false;
    }
    host::PcmConfig config() const override { return config_value; }
    std::size_t write(std::span<const std::int16_t> samples) override {
        while (blocking)
            std::this_thread::sleep_for(1ms);
        std::lock_guard lock(mutex_);
        advance();
        ++writes_;
        stopped_ = false;
        if (gone) {
            failed_ = true;
            return 0;
        }
        if (mode_ == Mode::Instant) {
            heard_.insert(heard_.end(), samples.begin(), samples.end());
            timeline_.insert(timeline_.end(), samples.begin(), samples.end());
            return samples.size() / config_value.channels;
        }
        if (!running_) {
            running_ = true;
            origin_ = Clock::now();
            consumed_at_origin_ = consumed_;
        }
        queued_.insert(queued_.end(), samples.begin(), samples.end());
        transferred_ += samples.size() / config_value.channels;
        return samples.size() / config_value.channels;
    }
    std::size_t available_frames() override {
        std::lock_guard lock(mutex_);
        advance();
        return config_value.buffer_frames - queued_.size() / config_value.channels;
    }
    std::size_t delay_frames() override {
        std::function<void()> heard_out;
        std::size_t queued = 0;
        {
            std::lock_guard lock(mutex_);
            advance();
            queued = queued_.size() / config_value.channels;
            if (on_heard_out && consumed_ >= heard_out_frames_)
                heard_out = std::exchange(on_heard_out, nullptr);
        }
        if (heard_out)
            heard_out();
        return queued;
    }
    std::size_t take_back(std::size_t frames) override {
        std::lock_guard lock(mutex_);
        advance();
        const std::size_t taken = std::min(frames, queued_.size() / config_value.channels);
        queued_.resize(queued_.size() - taken * config_value.channels);
        transferred_ -= taken;
        return taken;
    }
    bool takes_back() const override { return true; }
    bool wakes_while_stopped() const override { return wakes; }
    std::size_t drop_unheard() override {
        std::lock_guard lock(mutex_);
        advance();
        const std::size_t unheard = queued_.size() / config_value.channels;
        drop_locked();
        return unheard;
    }
    void drop() override {
        std::lock_guard lock(mutex_);
        advance();
        drop_locked();
    }
    void drop_locked() {
        stopped_ = running_;
        queued_.clear();
        transferred_ = consumed_;
        running_ = false;
        ++drops_;
    }

    // What a listener hears over time: the frames played, with a silent frame wherever the
    // device ran dry or was stopped and left so. A stop that new frames follow at once is no
    // gap a listener hears.
    Samples timeline() {
        std::lock_guard lock(mutex_);
        advance();
        if (stopped_)
            fall_silent();
        stopped_ = false;
        return timeline_;
    }
    // What was heard up to the last frame that was not silent: after a sound the engine
    // keeps the stream running on silence for a while.
    Samples heard() const {
        std::lock_guard lock(mutex_);
        return without_trailing_silence();
    }
    std::size_t heard_frames() const {
        std::lock_guard lock(mutex_);
        return without_trailing_silence().size() / config_value.channels;
    }
    // Every sample played so far, the silence after the last sound included.
    std::size_t played_samples() const {
        std::lock_guard lock(mutex_);
        return heard_.size();
    }
    int drops() const {
        std::lock_guard lock(mutex_);
        return drops_;
    }
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    bool is_open() const {
        std::lock_guard lock(mutex_);
        return open_;
    }
    int open_calls() const {
        std::lock_guard lock(mutex_);
        return open_calls_;
    }
    std::thread::id writing_thread() const {
        std::lock_guard lock(mutex_);
        return writing_thread_;
    }
    bool entered_before_writes() const {
        std::lock_guard lock(mutex_);
        return entered_before_writes_;
    }

private:
    void advance() {
        if (!running_)
            return;
        if (stalled) {
            origin_ = Clock::now();
            consumed_at_origin_ = consumed_;
            return;
        }
        const double elapsed_s = std::chrono::duration<double>(Clock::now() - origin_).count();
        const auto due =
            consumed_at_origin_ + static_cast<std::size_t>(elapsed_s * config_value.sample_rate_hz);
        const std::size_t frames = std::min(due, transferred_) - consumed_;
        const auto samples = static_cast<long>(frames * config_value.channels);
        heard_.insert(heard_.end(), queued_.begin(), queued_.begin() + samples);
        timeline_.insert(timeline_.end(), queued_.begin(), queued_.begin() + samples);
        queued_.erase(queued_.begin(), queued_.begin() + samples);
        consumed_ += frames;
        if (due > transferred_) {
            running_ = false; // ran dry: the next write starts it again
            fall_silent();
        }
    }
    void fall_silent() { timeline_.insert(timeline_.end(), config_value.channels, 0); }
    Samples without_trailing_silence() const {
        std::size_t end = heard_.size();
        while (end >= config_value.channels &&
               std::all_of(heard_.begin() + long(end - config_value.channels),
                           heard_.begin() + long(end), [](std::int16_t v) { return v == 0; }))
            end -= config_value.channels;
        return Samples(heard_.begin(), heard_.begin() + long(end));
    }

    Mode mode_;
    mutable std::mutex mutex_;
    bool open_ = false;
    bool running_ = false;
    Clock::time_point origin_;
    std::size_t consumed_at_origin_ = 0;
    std::size_t transferred_ = 0;
    std::size_t consumed_ = 0;
    Samples queued_;
    Samples heard_;
    Samples timeline_;
    bool stopped_ = false;
    int drops_ = 0;
    int writes_ = 0;
    std::thread::id writing_thread_;
    int open_calls_ = 0;
    bool failed_ = false;
    bool entered_before_writes_ = false;
    std::function<void()> on_heard_out;
    std::size_t heard_out_frames_ = 0;
};

// One stretch of a scripted sound: frames in one format, then perhaps a marker; a repeated
// stretch plays again and again until end_loop().
struct Segment {
    enum class Wave { Numbered, Sine, LoudSine, Silence };
    voice::FrameFormat format{48000, 2};
    std::size_t frames = 0;
    Wave wave = Wave::Numbered;
    std::optional<std::uint16_t> marker_after;
    bool repeat = false;
};
using Script = std::vector<Segment>;

Segment frames_at(std::size_t frames, voice::FrameFormat format = {48000, 2}) {
    Segment segment;
    segment.format = format;
    segment.frames = frames;
    return segment;
}

Segment then_marker(Segment segment, std::uint16_t value) {
    segment.marker_after = value;
    return segment;
}

Segment repeated(Segment segment) {
    segment.repeat = true;
    return segment;
}

Segment sine(std::size_t frames) {
    Segment segment = frames_at(frames);
    segment.wave = Segment::Wave::Sine;
    return segment;
}

// The tone at 0.95 of full scale, where a cut that sums two sounds would clip.
Segment loud_sine(std::size_t frames) {
    Segment segment = frames_at(frames);
    segment.wave = Segment::Wave::LoudSine;
    return segment;
}

Segment silence(std::size_t frames) {
    Segment segment = frames_at(frames);
    segment.wave = Segment::Wave::Silence;
    return segment;
}

// Sample values tell where a frame lies in its sound, and which sound it is.
std::int16_t sample_value(int tag, std::size_t frame, unsigned channel) {
    const int value = tag * 2000 + static_cast<int>(frame % 1999);
    return static_cast<std::int16_t>(channel == 0 ? value : -value);
}

// A 440 Hz tone at 48000 Hz whose own largest step is known, for the ramps.
constexpr double ToneAmplitude = 12000;
std::int16_t tone_value(std::size_t frame, double amplitude = ToneAmplitude) {
    return static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * 3.14159265358979 * 440 * double(frame) / 48000)));
}

// The tone starts at its own beginning in every segment.
std::int16_t segment_value(const Segment &segment, int tag, std::size_t frame,
                           std::size_t in_segment, unsigned channel) {
    switch (segment.wave) {
    case Segment::Wave::Sine:
        return tone_value(in_segment);
    case Segment::Wave::LoudSine:
        return tone_value(in_segment, 0.95 * 32767);
    case Segment::Wave::Silence:
        return 0;
    case Segment::Wave::Numbered:
        break;
    }
    return sample_value(tag, frame, channel);
}

Samples samples_of(const Script &script, int tag) {
    Samples out;
    std::size_t frame = 0;
    for (const Segment &segment : script)
        for (std::size_t f = 0; f < segment.frames; ++f, ++frame)
            for (unsigned c = 0; c < segment.format.channels; ++c)
                out.push_back(segment_value(segment, tag, frame, f, c));
    return out;
}

// Plays the script the test set last; the bytes handed to start() only say whether there is
// a sound at all (stop hands over none).
class FakeSource : public voice::FrameSource {
public:
    Script next_script;
    int next_tag = 1;
    std::atomic<int> renders{0};
    std::atomic<int> end_loops{0};

    void start(std::span<const std::byte> voice_data) override {
        script_ = voice_data.empty() ? Script{} : next_script;
        tag_ = next_tag;
        segment_ = 0;
        in_segment_ = 0;
        frame_ = 0;
        loop_ended_ = false;
        marker_.reset();
    }
    std::size_t render(std::span<std::int16_t> out) override {
        ++renders;
        if (segment_ >= script_.size())
            return 0;
        const Segment &segment = script_[segment_];
        const std::size_t frames =
            std::min(out.size() / segment.format.channels, segment.frames - in_segment_);
        for (std::size_t f = 0; f < frames; ++f, ++frame_)
            for (unsigned c = 0; c < segment.format.channels; ++c)
                out[f * segment.format.channels + c] =
                    segment_value(segment, tag_, frame_, in_segment_ + f, c);
        in_segment_ += frames;
        if (in_segment_ == segment.frames) {
            if (segment.marker_after)
                marker_ = segment.marker_after;
            in_segment_ = 0;
            if (!segment.repeat || loop_ended_)
                ++segment_;
        }
        return frames;
    }
    voice::FrameFormat format() const override {
        return segment_ < script_.size() ? script_[segment_].format : voice::FrameFormat{};
    }
    void end_loop() override {
        ++end_loops;
        loop_ended_ = true;
    }
    bool in_endless_repeat() const override {
        return segment_ < script_.size() && script_[segment_].repeat && !loop_ended_;
    }
    std::optional<std::uint16_t> take_marker() override {
        const std::optional<std::uint16_t> marker = marker_;
        marker_.reset();
        return marker;
    }

private:
    Script script_;
    int tag_ = 1;
    std::size_t segment_ = 0;
    std::size_t in_segment_ = 0;
    std::size_t frame_ = 0;
    bool loop_ended_ = false;
    std::optional<std::uint16_t> marker_;
};

// Converts by whole ratios only, holding each frame; a flush gives two frames of 7777 so
// that a test can see where a rate's tail went.
struct ResamplerLog {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // Resamplers are made and cleared whenever the audio thread has time; flushes are what
    // the order of a sound decides.
    std::vector<std::string> flushes() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const std::string &event : events)
            if (event.rfind("flush", 0) == 0)
                out.push_back(event);
        return out;
    }
};

constexpr std::int16_t FlushTail = 7777;

ResamplerLog &unused_log() {
    static ResamplerLog log;
    return log;
}

class FakeResampler : public host::Resampler {
public:
    FakeResampler(ResamplerLog &log, double input_rate_hz, double output_rate_hz, unsigned channels)
        : log_(log), name_(std::to_string(static_cast<int>(input_rate_hz))),
          ratio_(static_cast<std::size_t>(output_rate_hz / input_rate_hz)), channels_(channels) {}

    host::ResampleResult process(std::span<const std::int16_t> input,
                                 std::span<std::int16_t> output) override {
        host::ResampleResult result;
        const std::size_t frames = input.size() / channels_;
        while (result.input_frames_used < frames &&
               (result.output_frames + ratio_) * channels_ <= output.size()) {
            for (std::size_t r = 0; r < ratio_; ++r, ++result.output_frames)
                for (unsigned c = 0; c < channels_; ++c)
                    output[result.output_frames * channels_ + c] =
                        input[result.input_frames_used * channels_ + c];
            ++result.input_frames_used;
        }
        return result;
    }
    std::size_t flush(std::span<std::int16_t> output) override {
        if (flushed_)
            return 0;
        flushed_ = true;
        log_.add("flush " + name_);
        std::fill_n(output.begin(), 2 * channels_, FlushTail);
        return 2;
    }
    void reset() override {
        flushed_ = false;
        log_.add("reset " + name_);
    }

private:
    ResamplerLog &log_;
    std::string name_;
    std::size_t ratio_;
    unsigned channels_;
    bool flushed_ = false;
};

// An engine on fakes, with the status word and a record of every change the audio thread
// signalled, taken together with how much had been heard by then.
class EngineTest : public testing::Test {
protected:
    struct Change {
        std::uint16_t word;
        std::size_t heard_frames;
    };

    // A grace of 0: the stream stops as soon as a sound has been heard, as it did before the
    // grace period, so that what a listener hears is one sound after another.
    explicit EngineTest(FakePcm::Mode mode = FakePcm::Mode::Paced,
                        std::chrono::milliseconds grace = 0ms) {
        auto pcm_owned = std::make_unique<FakePcm>(mode);
        auto source_owned = std::make_unique<FakeSource>();
        pcm = pcm_owned.get();
        source = source_owned.get();
        host::ResamplerFactory factory = [this](double in, double out, unsigned channels) {
            ++resamplers_made;
            log.add("make " + std::to_string(static_cast<int>(in)));
            return std::make_unique<FakeResampler>(log, in, out, channels);
        };
        engine = std::make_unique<voice::AudioEngine>(
            std::move(pcm_owned), factory, std::move(source_owned),
            [this] {
                std::lock_guard lock(mutex_);
                changes_.push_back({word.load(), pcm->heard_frames()});
                changed_.notify_all();
            },
            grace);
    }

    void open() {
        ASSERT_EQ(engine->initialise(), 0);
        engine->set_status_word(&word);
    }
    void play(const Script &script, int tag = 1) {
        source->next_script = script;
        source->next_tag = tag;
        engine->start_output(some_voice_data);
    }
    bool wait_for_silence(std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return word.load() == 0; });
    }
    std::vector<Change> changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    void wait_until_heard(std::size_t frames) {
        const auto limit = Clock::now() + 5s;
        while (pcm->heard_frames() < frames && Clock::now() < limit)
            std::this_thread::sleep_for(1ms);
    }

    static constexpr std::byte some_bytes[4]{};
    const std::span<const std::byte> some_voice_data{some_bytes};

    std::atomic<std::uint16_t> word{0};
    FakePcm *pcm = nullptr;
    FakeSource *source = nullptr;
    ResamplerLog log;
    std::atomic<int> resamplers_made{0};
    std::unique_ptr<voice::AudioEngine> engine;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Change> changes_;
};

const Script TenthOfASecond{frames_at(4800)};
constexpr std::size_t RampFrames = 240; // 5 ms at 48000 Hz

// The same frames, none lost or repeated, but for `ramps` fades of RampFrames stereo frames in
// which a sample may only be quieter than it was.
testing::AssertionResult same_but_ramped(const Samples &heard, const Samples &expected,
                                         std::size_t ramps) {
    if (heard.size() != expected.size())
        return testing::AssertionFailure()
               << "heard " << heard.size() / 2 << " frames of " << expected.size() / 2;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i] == expected[i])
            continue;
        ++changed;
        if (std::abs(heard[i]) > std::abs(expected[i]) ||
            (heard[i] != 0 && (heard[i] < 0) != (expected[i] < 0)))
            return testing::AssertionFailure() << "sample " << i << " is not the one expected";
    }
    if (changed > ramps * RampFrames * 2)
        return testing::AssertionFailure() << changed << " samples changed";
    return testing::AssertionSuccess();
}

// The largest step between neighbouring frames of one channel.
int largest_step(const Samples &samples) {
    int largest = 0;
    for (std::size_t i = 2; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 2]));
    return largest;
}
const Script OneSecond{frames_at(48000)};

TEST(MapChannels, FitsTheSourceToTheDevicesChannels) {
    struct Case {
        const char *what;
        Samples in;
        unsigned in_channels;
        unsigned out_channels;
        Samples out;
    };
    const Case cases[] = {
        {"mono to stereo",                        {1, -2},           1, 2, {1, 1, -2, -2}},
        {"stereo stays",                          {1, 2, 3, 4},      2, 2, {1, 2, 3, 4}  },
        {"stereo to mono takes the mean",         {100, 200, -7, 8}, 2, 1, {150, 0}      },
        {"mono stays",                            {5, 6},            1, 1, {5, 6}        },
        {"stereo to four leaves the rest silent", {1, 2},            2, 4, {1, 2, 0, 0}  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Samples out(c.out.size(), 99);
        voice::map_channels(c.in, c.in_channels, out, c.out_channels);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(EngineTest, InitialiseReportsNoCardWhenThePcmCannotOpen) {
    pcm->opens = false;
    EXPECT_EQ(engine->initialise(), 1);
    engine->set_status_word(&word);
    play(TenthOfASecond);
    EXPECT_EQ(word.load(), 0) << "nothing plays without a device";
    EXPECT_EQ(engine->stop_output(), 0);
}

TEST_F(EngineTest, WordIsSetBeforeStartReturnsAndClearedOnceTheLastFrameIsHeard) {
    open();
    play(TenthOfASecond);
    EXPECT_EQ(word.load(), 0xFFFF);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_EQ(pcm->heard(), samples_of(TenthOfASecond, 1));
    const std::vector<Change> seen = changes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].word, 0);
    EXPECT_EQ(seen[0].heard_frames, 4800u) << "the word fell before the sound was heard out";
}

TEST_F(EngineTest, TheAudioThreadIsHandedToTheDeviceBeforeItWrites) {
    open();
    play(TenthOfASecond);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_NE(pcm->writing_thread(), std::thread::id{});
    EXPECT_NE(pcm->writing_thread(), std::this_thread::get_id());
    EXPECT_TRUE(pcm->entered_before_writes());
}

TEST_F(EngineTest, SoundWithNoFramesEndsAtOnce) {
    open();
    play({});
    ASSERT_TRUE(wait_for_silence(1s));
    EXPECT_EQ(changes().size(), 1u);
    EXPECT_EQ(pcm->heard_frames(), 0u);
}

TEST_F(EngineTest, StopReturnsWithTheWordAtZeroAndTheSourceReadNoMore) {
    open();
    play(OneSecond);
    wait_until_heard(1000);
    EXPECT_EQ(engine->stop_output(), 0);
    EXPECT_EQ(word.load(), 0);
    const int renders_at_stop = source->renders.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source->renders.load(), renders_at_stop);
    const std::size_t heard = pcm->heard_frames();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(pcm->heard_frames(), heard) << "nothing is heard once the stop has faded";
    EXPECT_TRUE(changes().empty()) << "a stop is not signalled";
}

// The stream is not stopped for the new sound (on a sound server that would cost it a
// restart): the device gives back what it had not played of the old sound.
TEST_F(EngineTest, StartWhilePlayingCutsTheOldSoundWithoutStoppingTheStream) {
    open();
    play(OneSecond, 1);
    wait_until_heard(2000);
    const int drops_before = pcm->drops();
    play(TenthOfASecond, 2);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pcm->drops(), drops_before) << "while the new sound plays";
    ASSERT_TRUE(wait_for_silence());
    const Samples heard = pcm->heard();
    const Samples fresh = samples_of(TenthOfASecond, 2);
    ASSERT_GE(heard.size(), fresh.size());
    // The old sound's fade is mixed into the new one's first few milliseconds.
    const long after_fade = 2 * RampFrames;
    EXPECT_TRUE(std::equal(fresh.begin() + after_fade, fresh.end(),
                           heard.end() - long(fresh.size()) + after_fade));
    const Samples old = samples_of(OneSecond, 1);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end() - long(fresh.size()), old.begin()))
        << "before the new sound, only the old one's beginning";
}

// The next key comes after the old sound has been heard out and before the audio thread has
// said so: the old sound's end must not clear the new one's word.
// A key pressed again and again over a loud sound: wherever in the wave the cut falls, the old
// sound's fade and the new sound's start never sum above the sound's own peak.
TEST_F(EngineTest, PressingALoudSoundAgainNeverSoundsLouderThanTheSoundItself) {
    const Script loud{loud_sine(48000)};
    int peak = 0;
    for (const std::int16_t sample : samples_of(loud, 1))
        peak = std::max(peak, std::abs(int(sample)));
    open();
    play(loud);
    for (std::size_t press = 0; press < 14; ++press) {
        wait_until_heard(pcm->heard_frames() + 1000 + 37 * press);
        play(loud);
    }
    engine->stop_output();
    int heard_peak = 0;
    for (const std::int16_t sample : pcm->timeline())
        heard_peak = std::max(heard_peak, std::abs(int(sample)));
    EXPECT_LE(heard_peak, peak);
}

TEST_F(EngineTest, EndOfAnOldSoundNeverClearsTheWordOfTheNextOne) {
    open();
    std::atomic<bool> pressed{false};
    // Halfway through the new sound, the word is still its own.
    std::atomic<std::uint16_t> word_midway{0};
    pcm->when_heard_out(3, [&] {
        play(TenthOfASecond, 2);
        pressed = true;
        pcm->when_heard_out(3 + 2400, [&] { word_midway = word.load(); });
    });
    play({frames_at(3)}, 1);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_TRUE(pressed);
    EXPECT_NE(word_midway.load(), 0) << "the old sound's end cleared the new one's word";
    const std::vector<Change> seen = changes();
    ASSERT_EQ(seen.size(), 1u) << "only the new sound's end is told";
    EXPECT_GE(seen[0].heard_frames, 3u + 4800u) << "the word fell while the new sound played";
}

// A stop while paused must reach the audio thread: it lets the device go as after any sound.
TEST_F(EngineTest, AStopWhilePausedWakesTheAudioThread) {
    pcm->wakes = true;
    open();
    play(OneSecond);
    wait_until_heard(2400);
    ASSERT_EQ(engine->pause_output(), 0);
    // Once the pause's fade has played the audio thread sleeps until told.
    const auto faded = Clock::now() + 2s;
    while (pcm->heard_frames() <= 2400 || pcm->delay_frames() > 0) {
        ASSERT_LT(Clock::now(), faded);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(pcm->is_open());
    EXPECT_EQ(engine->stop_output(), 0);
    const auto limit = Clock::now() + 2s;
    while (pcm->is_open() && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(pcm->is_open()) << "the device is closed to rest";
}

// The key loop asks whether the repeat is endless while the audio thread renders the loop;
// under ThreadSanitizer a read of the source outside the engine's lock is a race it reports.
TEST_F(EngineTest, TheRepeatIsAskedAboutWhileTheLoopRenders) {
    open();
    play({frames_at(480), repeated(frames_at(480)), frames_at(480)});
    const auto until = Clock::now() + 100ms;
    bool endless = false;
    while (Clock::now() < until)
        endless = engine->in_endless_repeat() || endless;
    EXPECT_TRUE(endless);
    EXPECT_EQ(engine->end_loop(0), 0);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_FALSE(engine->in_endless_repeat());
}

TEST_F(EngineTest, PauseHoldsTheSoundAndContinueGoesOnSampleExact) {
    const Script script{frames_at(9600)};
    open();
    EXPECT_EQ(engine->pause_output(), 1) << "nothing to pause";
    play(script);
    wait_until_heard(2400);
    EXPECT_EQ(engine->pause_output(), 0);
    EXPECT_EQ(engine->pause_output(), 1) << "already paused";
    // What the device held plays, then a fade: at most 25 ms.
    std::this_thread::sleep_for(50ms);
    const std::size_t heard_when_paused = pcm->heard_frames();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pcm->heard_frames(), heard_when_paused);
    EXPECT_EQ(word.load(), 0xFFFF);
    EXPECT_EQ(engine->continue_output(), 0);
    EXPECT_EQ(engine->continue_output(), 1) << "not paused";
    ASSERT_TRUE(wait_for_silence());
    EXPECT_TRUE(same_but_ramped(pcm->heard(), samples_of(script, 1), 2));
}

TEST_F(EngineTest, StopsPausesAndContinuesStepNoFurtherThanTheSignalItself) {
    enum class Action { Stop, NewKey, Restart, Pause, Continue };
    struct Case {
        const char *what;
        Action action;
    };
    const Case cases[] = {
        {"a stop (Space, ESC)",       Action::Stop    },
        {"a new key",                 Action::NewKey  },
        {"a restart of the same key", Action::Restart },
        {"a pause",                   Action::Pause   },
        {"a continue",                Action::Continue},
    };
    // Recordings open with a moment of silence; a sound that starts loud steps by itself.
    const Script tone{silence(480), sine(24000)};
    const Script other{silence(480), sine(4800)};
    const int own_step = largest_step(samples_of(tone, 1));
    // A ring of a fifth of a second: a slow machine (a sanitizer build) never lets it run dry
    // mid-sound, which would be a step of its own.
    pcm->config_value = {48000, 2, 2400, 9600};
    open();
    // Until the device has played all it holds: a stop or a pause is heard out by then.
    const auto wait_until_played_out = [this] {
        const auto limit = Clock::now() + 5s;
        while (pcm->delay_frames() > 0 && Clock::now() < limit)
            std::this_thread::sleep_for(1ms);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // From the last frame before the case on, so that a step out of it counts too.
        const std::size_t timeline_from = std::max<std::size_t>(pcm->timeline().size(), 2) - 2;
        const std::size_t heard_from = pcm->played_samples();
        play(tone);
        wait_until_heard(heard_from / 2 + 4800);
        switch (c.action) {
        case Action::Stop:
            engine->stop_output();
            wait_until_played_out();
            break;
        case Action::NewKey:
            play(other);
            ASSERT_TRUE(wait_for_silence());
            break;
        case Action::Restart:
            play(tone);
            wait_until_heard(pcm->heard_frames() + 2400);
            engine->stop_output();
            wait_until_played_out();
            break;
        case Action::Pause:
            engine->pause_output();
            wait_until_played_out();
            break;
        case Action::Continue:
            engine->pause_output();
            wait_until_played_out();
            engine->continue_output();
            ASSERT_TRUE(wait_for_silence());
            const Samples heard = pcm->heard();
            EXPECT_TRUE(same_but_ramped(Samples(heard.begin() + long(heard_from), heard.end()),
                                        samples_of(tone, 1), 2))
                << "a pause and a continue lose and repeat no frame";
            break;
        }
        const Samples timeline = pcm->timeline();
        EXPECT_LE(largest_step(Samples(timeline.begin() + long(timeline_from), timeline.end())),
                  own_step + 1)
            << "the tone's own largest step is " << own_step;
        engine->stop_output();
        wait_until_played_out();
    }
}

TEST_F(EngineTest, StartAfterPauseIsNotPaused) {
    open();
    play(OneSecond);
    EXPECT_EQ(engine->pause_output(), 0);
    play(TenthOfASecond, 2);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_EQ(engine->continue_output(), 1);
}

TEST_F(EngineTest, EndLoopReachesTheSourceOnlyWithModeZeroWhileASoundPlays) {
    open();
    EXPECT_EQ(engine->end_loop(0), 1);
    EXPECT_EQ(source->end_loops.load(), 0) << "nothing plays";
    play({repeated(frames_at(480)), frames_at(480)});
    EXPECT_EQ(engine->end_loop(1), 1);
    EXPECT_EQ(source->end_loops.load(), 0) << "only mode 0 is known";
    wait_until_heard(2000);
    EXPECT_NE(word.load(), 0) << "the repeat goes on";
    EXPECT_EQ(engine->end_loop(0), 0);
    EXPECT_EQ(source->end_loops.load(), 1);
    ASSERT_TRUE(wait_for_silence());
}

TEST_F(EngineTest, MarkersReachTheWordExceptZeroWhichWouldReadAsTheEnd) {
    open();
    play({then_marker(frames_at(960), 5), then_marker(frames_at(960), 0), frames_at(960)});
    ASSERT_TRUE(wait_for_silence());
    const std::vector<Change> seen = changes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].word, 5);
    EXPECT_EQ(seen[1].word, 0);
    EXPECT_EQ(seen[1].heard_frames, 2880u);
}

TEST_F(EngineTest, EachRateHasItsOwnResamplerFlushedAtTheChangeAndKeptForNextTime) {
    const Script script{frames_at(100, {24000, 1}), frames_at(50, {12000, 1}),
                        frames_at(10, {48000, 1})};
    open();
    play(script);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_EQ(log.flushes(), (std::vector<std::string>{"flush 24000", "flush 12000"}));
    const Samples heard = pcm->heard();
    ASSERT_EQ(heard.size(), 2u * (200 + 2 + 200 + 2 + 10));
    EXPECT_EQ(heard[0], heard[1]) << "mono on both channels";
    EXPECT_EQ(heard[2 * 200], FlushTail) << "the 24000 Hz tail comes before the 12000 Hz frames";
    EXPECT_EQ(heard[2 * 404], sample_value(1, 150, 0)) << "48000 Hz passes unconverted";

    for (int again = 0; again < 5; ++again) {
        play(script);
        ASSERT_TRUE(wait_for_silence());
    }
    EXPECT_LE(resamplers_made.load(), 4) << "a rate's resamplers are kept for the next sound";
}

class InstantDeviceTest : public EngineTest {
protected:
    InstantDeviceTest() : EngineTest(FakePcm::Mode::Instant) {}
};

TEST_F(InstantDeviceTest, DeviceThatTakesEverythingAtOnceIsPacedByTheClock) {
    open();
    const std::clock_t cpu_before = std::clock();
    const auto started = Clock::now();
    play({frames_at(9600)});
    ASSERT_TRUE(wait_for_silence());
    const auto took = Clock::now() - started;
    const double cpu_s = double(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    EXPECT_GE(took, 150ms) << "0.2 s of sound";
    EXPECT_LT(cpu_s, 0.1) << "waiting must not keep a processor busy";
    EXPECT_LE(pcm->writes(), 9600 / 240 + 4);
}

// The back-off and the wait for the device are timed in AudioStream's tests; here, what the
// key loop is told.
TEST_F(EngineTest, ADeviceThatStaysFailedEndsTheSoundAndSaysSoOnceUntilItIsBack) {
    open();
    pcm->gone = true;
    play(OneSecond);
    EXPECT_FALSE(engine->take_device_failure()) << "not while the sound waits for the device";
    ASSERT_TRUE(wait_for_silence(4s)) << "the sound ends as one played out";
    ASSERT_EQ(changes().size(), 1u) << "and the key loop is told";
    EXPECT_TRUE(engine->take_device_failure()) << "that the device ended it";
    EXPECT_FALSE(engine->take_device_failure()) << "once";
    EXPECT_FALSE(pcm->is_open());

    play(TenthOfASecond);
    ASSERT_TRUE(wait_for_silence(1s)) << "a key while the device is gone ends at once";
    EXPECT_EQ(pcm->heard_frames(), 0u);
    EXPECT_TRUE(engine->take_device_failure());

    pcm->gone = false;
    play(TenthOfASecond, 2);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_EQ(pcm->heard(), samples_of(TenthOfASecond, 2)) << "the next key once it is back";
    EXPECT_FALSE(engine->take_device_failure());
}

TEST_F(EngineTest, ADeviceThatConsumesNothingCountsAsFailed) {
    open();
    play(OneSecond);
    wait_until_heard(2400);
    pcm->stalled = true;
    const auto stalled_at = Clock::now();
    ASSERT_TRUE(wait_for_silence(5s));
    EXPECT_GE(Clock::now() - stalled_at, 900ms) << "a second of nothing is a stall";
    pcm->stalled = false;
    const std::size_t heard_before = pcm->heard_frames();
    play(TenthOfASecond, 2);
    ASSERT_TRUE(wait_for_silence());
    EXPECT_EQ(pcm->heard_frames(), heard_before + 4800);
}

TEST_F(EngineTest, StopAndTerminateDoNotWaitForAWriteTheDeviceHolds) {
    open();
    play(OneSecond);
    wait_until_heard(2400);
    pcm->blocking = true;
    std::this_thread::sleep_for(50ms);
    const auto started = Clock::now();
    EXPECT_EQ(engine->stop_output(), 0);
    EXPECT_EQ(word.load(), 0);
    play(OneSecond, 2);
    EXPECT_EQ(engine->terminate(), 0);
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_EQ(word.load(), 0);
    EXPECT_EQ(engine->initialise(), 1) << "the device stays with the thread let go";
    pcm->blocking = false;
    // The thread let go ends on its own once the write returns; it must not touch the
    // status word or signal anything then.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(word.load(), 0);
}

// A type 1 block's rate is 1,000,000 / (256 - time constant), rarely a whole number: the
// resampler is made for that rate, not for it rounded to the hertz.
TEST(AudioStream, ResamplesFromTheBlocksExactRate) {
    struct Case {
        const char *what;
        std::uint8_t time_constant;
        double rate_hz;
    };
    const Case cases[] = {
        {"time constant 211",          211, 1e6 / 45},
        {"time constant 165",          165, 1e6 / 91},
        {"time constant 131, 8000 Hz", 131, 8000.0  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakePcm pcm;
        voice::SteadyStreamClock clock;
        std::vector<double> rates;
        host::ResamplerFactory factory = [&](double in, double out, unsigned channels) {
            rates.push_back(in);
            return std::make_unique<FakeResampler>(unused_log(), in, out, channels);
        };
        voice::AudioStream stream(pcm, factory, pcm.config_value, 0ms, clock);
        const testing_support::Bytes data = testing_support::voc_data(
            {testing_support::voc_sound(c.time_constant, 0,
                                        testing_support::Bytes(512, std::byte{200})),
             testing_support::voc_terminator()});
        const std::unique_ptr<voice::FrameSource> source = voice::make_voc_frame_source();
        source->start(data);
        stream.fill(*source);
        ASSERT_EQ(rates.size(), 1u);
        EXPECT_EQ(rates[0], c.rate_hz);
    }
}

// A rate met for the first time plays through a resampler made before any key, retuned to it;
// the rate's own is made once the sound's first frames are written. No sound waits for a
// resampler to be made before its first write.
TEST(AudioStream, NoSoundWaitsForAResamplerToBeMade) {
    FakePcm pcm(FakePcm::Mode::Instant);
    struct Made {
        double rate_hz;
        int writes_before; // the device's writes when it was made
    };
    std::vector<Made> made;
    voice::SteadyStreamClock clock;
    host::ResamplerFactory sinc = voice::make_sinc_resampler_factory();
    host::ResamplerFactory factory = [&](double in, double out, unsigned channels) {
        made.push_back({in, pcm.writes()});
        return sinc(in, out, channels);
    };
    voice::AudioStream stream(pcm, factory, pcm.config_value, 0ms, clock);
    stream.prepare();
    ASSERT_EQ(made.size(), 1u) << "the stand-in, before any sound";
    const testing_support::Bytes data = testing_support::voc_data(
        {testing_support::voc_sound(211, 0, testing_support::Bytes(2048, std::byte{200})),
         testing_support::voc_terminator()});
    const std::unique_ptr<voice::FrameSource> source = voice::make_voc_frame_source();
    const auto play_to_end = [&] {
        source->start(data);
        const auto limit = Clock::now() + 2s;
        while (Clock::now() < limit) {
            stream.fill(*source);
            const voice::AudioStream::Step step = stream.write_or_wait();
            if (step.next == voice::AudioStream::Next::Ended)
                return true;
            if (step.next == voice::AudioStream::Next::Wait)
                std::this_thread::sleep_for(step.wait);
        }
        return false;
    };
    for (int sound = 1; sound <= 3; ++sound) {
        SCOPED_TRACE(sound);
        const int writes_before = pcm.writes();
        const std::size_t made_before = made.size();
        ASSERT_TRUE(play_to_end());
        for (std::size_t i = made_before; i < made.size(); ++i)
            EXPECT_GT(made[i].writes_before, writes_before) << "made after the first write";
        stream.restart();
        stream.tidy();
    }
    const auto own = std::count_if(made.begin(), made.end(),
                                   [](const Made &m) { return m.rate_hz == 1e6 / 45; });
    EXPECT_GE(own, 1) << "the rate got its own";
}

// Between sounds: nothing runs before the first, the stream keeps running on silence for the
// grace period after one (no restart for the next key), then stops so the device may sleep.
TEST_F(EngineTest, NothingIsWrittenFromStartUpUntilTheFirstSound) {
    open();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(pcm->writes(), 0);
    EXPECT_EQ(pcm->drops(), 0);
}

// A device whose stopped stream goes on waking the process is closed while nothing plays, from
// start-up on and once a sound has been heard; the next sound opens it again.
TEST_F(EngineTest, ADeviceThatWakesWhileStoppedIsClosedWhileIdle) {
    pcm->wakes = true;
    open();
    const auto closed = [this] {
        const auto limit = Clock::now() + 2s;
        while (pcm->is_open() && Clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        return !pcm->is_open();
    };
    EXPECT_TRUE(closed()) << "from start-up";
    for (int tag = 1; tag <= 2; ++tag) {
        SCOPED_TRACE(tag);
        play(TenthOfASecond, tag);
        ASSERT_TRUE(wait_for_silence());
        const Samples heard = pcm->heard();
        std::size_t sound_frames = 0;
        for (std::size_t i = 0; i + 1 < heard.size(); i += 2)
            sound_frames += heard[i] != 0 || heard[i + 1] != 0 ? 1 : 0;
        EXPECT_EQ(sound_frames, 4800u * static_cast<unsigned>(tag)) << "heard whole";
        EXPECT_TRUE(closed()) << "after the sound";
    }
    EXPECT_EQ(pcm->open_calls(), 3);
}

// The key loop says a start is coming before it reads the sound's file: a device closed to
// rest opens meanwhile, and nothing is written until the start. A start that never comes
// (the file did not read) leaves the device to rest again; a hint while a sound plays changes
// nothing of it.
TEST_F(EngineTest, AStartThatIsExpectedOpensARestingDeviceAndPlaysNothingYet) {
    pcm->wakes = true;
    open();
    const auto wait_open = [this](bool want) {
        const auto limit = Clock::now() + 2s;
        while (pcm->is_open() != want && Clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        return pcm->is_open() == want;
    };
    ASSERT_TRUE(wait_open(false)) << "from start-up";

    engine->expect_output();
    EXPECT_TRUE(wait_open(true)) << "opened for the start";
    EXPECT_EQ(pcm->writes(), 0);
    EXPECT_EQ(word.load(), 0);
    EXPECT_TRUE(wait_open(false)) << "no start came";

    engine->expect_output();
    ASSERT_TRUE(wait_open(true));
    play(OneSecond);
    wait_until_heard(4800);
    engine->expect_output();
    ASSERT_TRUE(wait_for_silence());
    EXPECT_EQ(pcm->heard_frames(), 48000u) << "the sound played whole";
}

class GraceTest : public EngineTest {
protected:
    GraceTest() : EngineTest(FakePcm::Mode::Paced, voice::AudioEngine::DefaultGrace) {}
};

TEST_F(GraceTest, SoundsInARowFindTheStreamRunning) {
    open();
    for (int tag = 1; tag <= 3; ++tag) {
        SCOPED_TRACE(tag);
        play(TenthOfASecond, tag);
        ASSERT_TRUE(wait_for_silence());
    }
    const int writes = pcm->writes();
    const auto limit = Clock::now() + 2s;
    while (pcm->writes() == writes && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_GT(pcm->writes(), writes) << "silence keeps the stream running after a sound";
    EXPECT_EQ(pcm->drops(), 0) << "the stream was never stopped";
    const Samples heard = pcm->heard();
    std::size_t sound_frames = 0;
    for (std::size_t i = 0; i + 1 < heard.size(); i += 2)
        sound_frames += heard[i] != 0 || heard[i + 1] != 0 ? 1 : 0;
    EXPECT_EQ(sound_frames, 3 * 4800u) << "every sound heard whole, once, silence between";
}

// The stream on its own, as the audio thread drives it: one sound played to its end.
// While the stream runs on silence after a sound, a start said to be coming stops none of it:
// the device is never left to run dry waiting for that start.
TEST_F(GraceTest, AnExpectedStartKeepsTheSilenceGoing) {
    open();
    play(TenthOfASecond);
    ASSERT_TRUE(wait_for_silence());
    engine->expect_output();
    const int writes = pcm->writes();
    std::this_thread::sleep_for(200ms); // ten rings of the device
    EXPECT_GT(pcm->writes(), writes);
    EXPECT_EQ(pcm->drops(), 0);
}

struct StreamRun {
    explicit StreamRun(std::chrono::milliseconds grace, std::size_t period_frames = 240)
        : stream(pcm, nullptr, with_period(pcm, period_frames), grace, clock) {
        source.next_script = {frames_at(480)};
        static constexpr std::byte some[1]{};
        source.start(some);
    }
    void play_to_end() {
        for (;;) {
            stream.fill(source);
            const voice::AudioStream::Step step = stream.write_or_wait();
            if (step.next == voice::AudioStream::Next::Ended)
                break;
            std::this_thread::sleep_for(step.wait);
        }
        stream.restart();
    }
    static const host::PcmConfig &with_period(FakePcm &pcm, std::size_t frames) {
        pcm.config_value.period_frames = frames;
        return pcm.config_value;
    }
    FakePcm pcm;
    FakeSource source;
    voice::SteadyStreamClock clock;
    voice::AudioStream stream;
};

// Between sounds silence goes in steps of 5 ms however short the device's periods, and the
// stream sleeps at least a step at a time, so that a device of short periods (PipeWire's, for a
// short quantum) does not wake the board more often.
TEST(AudioStream, SilenceBetweenSoundsGoesInStepsOfAtLeastFiveMilliseconds) {
    for (const std::size_t period : {480u, 240u, 120u, 48u}) {
        SCOPED_TRACE(period);
        StreamRun run(std::chrono::hours(1), period);
        run.play_to_end();
        const std::optional<std::chrono::nanoseconds> again = run.stream.keep_alive();
        ASSERT_TRUE(again);
        const auto step = std::chrono::microseconds(period >= 240 ? period * 1000 / 48 : 5000);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(*again), step);
    }
}

TEST(AudioStream, AfterTheGracePeriodTheStreamStops) {
    struct Case {
        const char *what;
        std::chrono::milliseconds grace;
        bool runs;
    };
    const Case cases[] = {
        {"within the grace period silence is written", std::chrono::hours(1), true },
        {"past it the stream is stopped",              0ms,                   false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StreamRun run(c.grace);
        run.play_to_end();
        EXPECT_EQ(run.pcm.heard_frames(), 480u) << "the tail is heard before anything stops";
        const int writes = run.pcm.writes();
        const std::optional<std::chrono::nanoseconds> again = run.stream.keep_alive();
        EXPECT_EQ(again.has_value(), c.runs);
        EXPECT_EQ(run.pcm.drops(), c.runs ? 0 : 1);
        EXPECT_EQ(run.stream.keep_alive().has_value(), c.runs);
        EXPECT_EQ(run.pcm.drops(), c.runs ? 0 : 1) << "stopped once";
        if (!c.runs) {
            EXPECT_EQ(run.pcm.writes(), writes) << "a stopped stream is not written";
        }
    }
}

TEST_F(EngineTest, TerminateStopsTheSoundAndClosesThePcm) {
    open();
    play(OneSecond);
    EXPECT_EQ(engine->terminate(), 0);
    EXPECT_EQ(word.load(), 0);
    EXPECT_FALSE(pcm->is_open());
    EXPECT_EQ(engine->initialise(), 0) << "can be opened again";
}

} // namespace

namespace {

// A repeat of 0.2 s rounds, each a 20 ms gap and then a loud stretch, so that the rounds a
// listener heard can be counted; endless until Enter.
testing_support::Bytes rounds_voc(std::uint32_t rate_hz) {
    testing_support::Bytes samples;
    const std::size_t frames = rate_hz / 5;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t value = f < rate_hz / 50 ? 0 : 12000;
        samples.push_back(std::byte(value & 0xFF));
        samples.push_back(std::byte((value >> 8) & 0xFF));
    }
    return testing_support::voc_data({testing_support::voc_repeat(0xFFFF),
                                      testing_support::voc_sound_new(rate_hz, 16, 1, 4, samples),
                                      testing_support::voc_repeat_end(),
                                      testing_support::voc_terminator()});
}

int loud_runs(const Samples &timeline) {
    int runs = 0;
    std::size_t quiet = 48000;
    for (std::size_t i = 0; i < timeline.size(); i += 2) {
        if (std::abs(timeline[i]) > 6000) {
            if (quiet >= 480)
                ++runs;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return runs;
}

// Enter 0.45 s into 0.2 s rounds: the round under way, the third, is the last one heard,
// whatever the file's rate: what the converter and the ring hold ahead of the listener must
// not count as heard.
class EnterEndsTheRound : public testing::TestWithParam<std::uint32_t> {};

TEST_P(EnterEndsTheRound, TheRoundHeardWhenEnterComesIsTheLast) {
    auto owned = std::make_unique<FakePcm>();
    FakePcm &pcm = *owned;
    std::atomic<std::uint16_t> word{0};
    voice::AudioEngine engine(std::move(owned), voice::make_sinc_resampler_factory(),
                              voice::make_voc_frame_source(), nullptr, 0ms);
    ASSERT_EQ(engine.initialise(), 0);
    engine.set_status_word(&word);
    const testing_support::Bytes data = rounds_voc(GetParam());
    engine.start_output(data);
    const auto limit = Clock::now() + 5s;
    while (pcm.heard_frames() < 48000 * 45 / 100 && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    engine.end_loop(0);
    while (word.load() != 0 && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(loud_runs(pcm.timeline()), 3);
}

INSTANTIATE_TEST_SUITE_P(Rates, EnterEndsTheRound,
                         testing::Values(8000u, 10000u, 11025u, 22050u, 22222u, 44100u, 48000u));

} // namespace
