// How often the audio stream asks to be woken while keys come fifty times a second, on a device
// whose clock the test moves on by hand: a simulated second runs at once and the same way on
// every machine, so the counts are exact.
#include "support/steady_tone.h"
#include "voice/frame_source.h"
#include "voice/stream/audio_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t RateHz = 48000;
constexpr std::size_t SoundFrames = 384; // 8 ms
constexpr std::int16_t Loud = 8000;
constexpr auto PressEvery = 20ms;
constexpr int Presses = 50;

// A sound card without a speaker that plays only when the test says time has passed. It keeps
// what it was given in its ring, counts the frames of sound it played, every time it ran dry
// while running, and how many frames lay ahead of each sound's first frame when it was written.
class SimulatedPcm final : public host::PcmOutput {
public:
    // takes_back: the device gives back the newest frames queued but for the oldest
    // `fetched_frames`, which it has taken in already.
    SimulatedPcm(bool takes_back, std::size_t fetched_frames)
        : takes_back_(takes_back), fetched_frames_(fetched_frames) {}

    static constexpr host::PcmConfig Config{RateHz, 2, 240, 960};

    bool open() override { return true; }
    void close() override {}
    host::PcmConfig config() const override { return Config; }
    std::size_t write(std::span<const std::int16_t> samples) override {
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            const bool loud = samples[i] != 0;
            if (loud && !last_written_loud_)
                frames_ahead.push_back(queue_.size() / 2 + i / 2);
            last_written_loud_ = loud;
        }
        queue_.insert(queue_.end(), samples.begin(), samples.end());
        running_ = true;
        return samples.size() / 2;
    }
    std::size_t available_frames() override { return Config.buffer_frames - queue_.size() / 2; }
    std::size_t delay_frames() override { return queue_.size() / 2; }
    std::size_t take_back(std::size_t frames) override {
        if (!takes_back_)
            return 0;
        const std::size_t queued = queue_.size() / 2;
        const std::size_t taken = std::min(frames, queued - std::min(queued, fetched_frames_));
        queue_.resize(queue_.size() - 2 * taken);
        last_written_loud_ = !queue_.empty() && queue_.back() != 0;
        return taken;
    }
    bool takes_back() const override { return takes_back_; }
    void drop() override {
        queue_.clear();
        running_ = false;
    }

    // Plays for `time`: a running device that finds its ring empty runs dry and stops.
    void play(std::chrono::nanoseconds time) {
        due_frames_ += std::chrono::duration<double>(time).count() * RateHz;
        const auto frames = static_cast<std::size_t>(due_frames_);
        due_frames_ -= static_cast<double>(frames);
        const std::size_t played = std::min(frames, queue_.size() / 2);
        for (std::size_t f = 0; f < played; ++f)
            loud_frames_played += queue_[2 * f] != 0 ? 1 : 0;
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(2 * played));
        if (running_ && frames > played) {
            ++ran_dry;
            running_ = false;
        }
    }

    std::vector<std::size_t> frames_ahead;
    std::size_t loud_frames_played = 0;
    int ran_dry = 0;

private:
    bool takes_back_;
    std::size_t fetched_frames_;
    std::vector<std::int16_t> queue_;
    bool running_ = false;
    bool last_written_loud_ = false;
    double due_frames_ = 0;
};

struct Wakes {
    int timer_wakes = 0; // waits that ran out before the next key came
};

// Drives the stream as the audio thread does, a key every PressEvery: each wait the stream
// asks for either runs out (a timer wake) or is cut short by the next key.
Wakes press_for_a_second(SimulatedPcm &pcm) {
    voice::SteadyStreamClock clock;
    voice::AudioStream stream(pcm, nullptr, pcm.config(), std::chrono::hours(1), clock);
    support::SteadyTone source(SoundFrames, RateHz, Loud);
    static constexpr std::byte some[1]{};
    Wakes run;
    std::chrono::nanoseconds now{0};
    const auto sleep = [&](std::chrono::nanoseconds wait) {
        pcm.play(wait);
        now += wait;
        ++run.timer_wakes;
    };
    for (int press = 0; press < Presses; ++press) {
        stream.restart();
        source.start(some);
        for (bool ended = false; !ended;) {
            stream.fill(source);
            const voice::AudioStream::Step step = stream.write_or_wait();
            ended = step.next != voice::AudioStream::Next::Wrote &&
                    step.next != voice::AudioStream::Next::Wait;
            if (step.next == voice::AudioStream::Next::Wait)
                sleep(step.wait);
        }
        stream.restart();
        const std::chrono::nanoseconds next_key = (press + 1) * PressEvery;
        for (;;) {
            const std::optional<std::chrono::nanoseconds> wait = stream.keep_alive();
            if (!wait || now + *wait >= next_key)
                break;
            sleep(*wait);
        }
        pcm.play(next_key - now);
        now = next_key;
    }
    return run;
}

// Once a sound is all written the stream sleeps until it has been heard or until the silence
// queued runs low, not a period or half a step at a time; where the device can take silence
// back, the ring is kept full of silence that the next key takes back, so the stream sleeps
// longer still. Neither costs the next key any latency, a frame of any sound, or an underrun.
TEST(AudioStreamWakes, FiftyPressesASecondWakeTheStreamAFewTimesAPressAndNeverLetItRunDry) {
    struct Case {
        const char *what;
        bool takes_back;
        std::size_t fetched_frames;
        double most_timer_wakes_per_press;
        std::size_t most_frames_ahead; // before a sound's first frame, when it is written
        std::size_t from_press;        // of those checked for it
    };
    // A device that gives back less than it holds is found out by the first key that finds more
    // than two steps of silence ahead of it (here the third), and is kept from then on as one
    // that cannot.
    const Case cases[] = {
        {"a device that cannot take silence back", false, 0,   3.0, 2 * 240,     0},
        {"one that can",                           true,  0,   1.0, 240 / 4 + 1, 0},
        {"one that gives back less than it holds", true,  540, 3.0, 2 * 240,     3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedPcm pcm(c.takes_back, c.fetched_frames);
        const Wakes run = press_for_a_second(pcm);
        EXPECT_LE(double(run.timer_wakes) / Presses, c.most_timer_wakes_per_press)
            << run.timer_wakes << " timer wakes for " << Presses << " presses";
        EXPECT_EQ(pcm.ran_dry, 0);
        EXPECT_EQ(pcm.loud_frames_played, Presses * SoundFrames) << "every sound heard whole";
        ASSERT_EQ(pcm.frames_ahead.size(), std::size_t(Presses));
        EXPECT_LE(*std::max_element(pcm.frames_ahead.begin() + long(c.from_press),
                                    pcm.frames_ahead.end()),
                  c.most_frames_ahead);
    }
}

// While a long sound plays, the stream comes back once half the ring is free, not every
// period: half the wake-ups, with half a ring still queued when it does, so the device never
// runs dry and every frame is heard.
TEST(AudioStreamWakes, ALongSoundWakesTheStreamOnceAHalfRing) {
    for (const bool takes_back : {false, true}) {
        SCOPED_TRACE(takes_back ? "a device that takes frames back" : "one that cannot");
        SimulatedPcm pcm(takes_back, 0);
        voice::SteadyStreamClock clock;
        voice::AudioStream stream(pcm, nullptr, pcm.config(), std::chrono::hours(1), clock);
        support::SteadyTone second(RateHz, RateHz, Loud);
        static constexpr std::byte some[1]{};
        second.start(some);
        int timer_wakes = 0;
        for (int steps = 0; steps < 100000; ++steps) {
            stream.fill(second);
            const voice::AudioStream::Step step = stream.write_or_wait();
            if (step.next == voice::AudioStream::Next::Ended)
                break;
            if (step.next == voice::AudioStream::Next::Wait) {
                pcm.play(step.wait);
                ++timer_wakes;
            }
        }
        // A second of sound and a half ring of 10 ms: a hundred looks, and a few at its end.
        EXPECT_LE(timer_wakes, 105);
        EXPECT_EQ(pcm.ran_dry, 0);
        EXPECT_EQ(pcm.loud_frames_played, std::size_t{RateHz}) << "heard whole";
    }
}

} // namespace
