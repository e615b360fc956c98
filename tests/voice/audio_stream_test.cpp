// The audio stream on a device and a clock that the test owns: a grace period, a stall limit
// or a back-off of seconds runs at once, and the same way on every machine.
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
constexpr std::int16_t Loud = 8000;

// Time moves only when the stream sleeps or the test says so.
class SimulatedClock final : public voice::StreamClock {
public:
    time_point now() override { return now_; }
    void sleep_for(std::chrono::nanoseconds duration) override { now_ += duration; }
    void advance(std::chrono::nanoseconds duration) { now_ += duration; }

private:
    time_point now_ = time_point{} + 1h;
};

// A sound card that plays its ring at its rate by the simulated clock, and fails on demand:
// opens that fail, writes that fail (the next few, or all), a device that plays nothing.
class ClockedPcm final : public host::PcmOutput {
public:
    explicit ClockedPcm(SimulatedClock &clock) : clock_(clock) {}

    static constexpr host::PcmConfig Config{RateHz, 2, 240, 960};

    bool opens = true;
    int failing_writes = 0; // the next this many writes fail
    bool stalled = false;

    bool open() override {
        ++open_calls;
        failed_ = false;
        queued_ = 0;
        return opens;
    }
    void close() override {
        ++close_calls;
        queued_ = 0;
    }
    host::PcmConfig config() const override { return Config; }
    std::size_t write(std::span<const std::int16_t> samples) override {
        advance();
        ++writes;
        if (failing_writes > 0) {
            --failing_writes;
            failed_ = true;
            return 0;
        }
        const std::size_t frames = samples.size() / 2;
        for (std::size_t f = 0; f < frames; ++f)
            loud_.push_back(samples[2 * f] != 0);
        queued_ += frames;
        return frames;
    }
    std::size_t available_frames() override {
        advance();
        return Config.buffer_frames - queued_;
    }
    std::size_t delay_frames() override {
        advance();
        return queued_;
    }
    void drop() override {
        advance();
        loud_.resize(loud_.size() - queued_);
        queued_ = 0;
        ++drops;
    }
    bool failed() const override { return failed_; }

    // Frames of sound that have been played.
    std::size_t loud_frames_heard() {
        advance();
        const std::size_t played = loud_.size() - queued_;
        return static_cast<std::size_t>(
            std::count(loud_.begin(), loud_.begin() + static_cast<long>(played), true));
    }

    int open_calls = 0;
    int close_calls = 0;
    int writes = 0;
    int drops = 0;

private:
    void advance() {
        const auto now = clock_.now();
        const double due = std::chrono::duration<double>(now - last_).count() * RateHz + due_;
        last_ = now;
        const auto frames = static_cast<std::size_t>(due);
        due_ = due - static_cast<double>(frames);
        if (!stalled)
            queued_ -= std::min(queued_, frames);
    }

    SimulatedClock &clock_;
    voice::StreamClock::time_point last_ = clock_.now();
    double due_ = 0;
    std::size_t queued_ = 0;
    std::vector<bool> loud_;
    bool failed_ = false;
};

// The stream driven as the audio thread drives it, in simulated time.
struct Board {
    explicit Board(std::chrono::milliseconds grace = 3000ms)
        : stream(pcm, nullptr, ClockedPcm::Config, grace, clock) {}

    // A key: the sound starts and plays until it ends or the device fails it.
    voice::AudioStream::Next press(std::size_t frames) {
        static constexpr std::byte some[1]{};
        support::SteadyTone tone(frames, RateHz, Loud);
        tone.start(some);
        stream.restart();
        stream.reopen_device(voice::AudioStream::Reopen::AtOnce);
        if (!stream.device_open())
            return voice::AudioStream::Next::Failed;
        for (;;) {
            stream.fill(tone);
            const voice::AudioStream::Step step = stream.write_or_wait();
            if (step.next == voice::AudioStream::Next::Ended ||
                step.next == voice::AudioStream::Next::Failed) {
                stream.restart();
                return step.next;
            }
            clock.advance(step.wait);
        }
    }
    // Idle, as the audio thread is between sounds, for `time`; the wake-ups it took.
    int idle_for(std::chrono::nanoseconds time) {
        const auto until = clock.now() + time;
        int wakes = 0;
        while (clock.now() < until) {
            std::optional<std::chrono::nanoseconds> wait =
                stream.reopen_device(voice::AudioStream::Reopen::WhenDue);
            if (!wait)
                wait = stream.keep_alive();
            if (!wait)
                break;
            ++wakes;
            clock.advance(*wait);
        }
        clock.advance(std::max<std::chrono::nanoseconds>(until - clock.now(), 0ns));
        return wakes;
    }

    SimulatedClock clock;
    ClockedPcm pcm{clock};
    voice::AudioStream stream;
};

constexpr std::size_t TenthOfASecond = 4800;

// A device that fails before a sound's first frames reach it (a sound server restarted while
// the board was idle) gets one fresh open at once, so that the key is heard; a sound played
// out on it makes the next such failure as fresh as the first. One that fails again is tried
// with the back-off, and the sound waits for it, up to a limit.
TEST(AudioStream, ADeviceThatFailsTheFirstWriteOfASoundIsOpenedAfreshAndTheKeyIsHeard) {
    struct Case {
        const char *what;
        int failing_writes;
        bool opens_again;
        voice::AudioStream::Next ends;
        std::size_t heard;
        int opens; // 0: not counted
        std::chrono::milliseconds took;
    };
    const Case cases[] = {
        {"one failed write, then the device works",                  1, true,  voice::AudioStream::Next::Ended,
         TenthOfASecond,                                                                                                        1, 100ms},
        {"one that fails again after the fresh open is tried again", 2, true,
         voice::AudioStream::Next::Ended,                                                                       TenthOfASecond, 2, 120ms},
        {"a device that does not open again ends the sound",         1, false,
         voice::AudioStream::Next::Failed,                                                                      0,              0, 0ms  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first key" : "second key");
            board.pcm.opens = true;
            board.idle_for(5s);
            board.pcm.failing_writes = c.failing_writes;
            board.pcm.opens = c.opens_again;
            const std::size_t heard_before = board.pcm.loud_frames_heard();
            const int opens_before = board.pcm.open_calls;
            const auto pressed = board.clock.now();
            EXPECT_EQ(board.press(TenthOfASecond), c.ends);
            EXPECT_EQ(board.pcm.loud_frames_heard() - heard_before, c.heard);
            if (c.opens != 0) {
                EXPECT_EQ(board.pcm.open_calls - opens_before, c.opens);
                EXPECT_EQ(board.clock.now() - pressed, c.took) << "heard at once";
            }
            if (c.ends != voice::AudioStream::Next::Ended)
                break;
        }
    }
}

// A glitch under a sound (a server restarted, a device unplugged and plugged in again): the
// sound goes on from where the device stopped once it is back, an endless one keeps looping;
// only a device that stays failed for two seconds ends it.
TEST(AudioStream, AGlitchDoesNotEndTheSoundAndADeviceThatStaysFailedDoes) {
    struct Case {
        const char *what;
        std::chrono::milliseconds failed_for;
        voice::AudioStream::Next ends;
    };
    const Case cases[] = {
        {"a glitch of 0.3 s",     300ms,  voice::AudioStream::Next::Ended },
        {"one of 1.5 s",          1500ms, voice::AudioStream::Next::Ended },
        {"a device gone for 3 s", 3000ms, voice::AudioStream::Next::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        constexpr std::size_t Frames = RateHz; // a second
        static constexpr std::byte some[1]{};
        support::SteadyTone tone(Frames, RateHz, Loud);
        tone.start(some);
        board.stream.restart();
        std::optional<voice::StreamClock::time_point> back_at;
        voice::AudioStream::Next next = voice::AudioStream::Next::Wrote;
        while (next != voice::AudioStream::Next::Ended &&
               next != voice::AudioStream::Next::Failed) {
            if (!back_at && board.pcm.loud_frames_heard() >= Frames / 4) {
                board.pcm.failing_writes = 1 << 30;
                board.pcm.opens = false;
                back_at = board.clock.now() + c.failed_for;
            }
            if (back_at && board.clock.now() >= *back_at) {
                board.pcm.failing_writes = 0;
                board.pcm.opens = true;
            }
            board.stream.fill(tone);
            const voice::AudioStream::Step step = board.stream.write_or_wait();
            next = step.next;
            board.clock.advance(step.wait);
        }
        EXPECT_EQ(next, c.ends);
        if (c.ends == voice::AudioStream::Next::Ended) {
            EXPECT_GE(board.pcm.loud_frames_heard(), Frames) << "nothing lost";
            EXPECT_LE(board.pcm.loud_frames_heard(), Frames + 960) << "at most a ring again";
        }
    }
}

// A device that takes nothing for a second has failed; opened again it does the same, and the
// sound ends once that has gone on for two seconds.
TEST(AudioStream, ADeviceThatPlaysNothingEndsTheSoundOnceItHasFailedForTwoSeconds) {
    Board board;
    const auto started = board.clock.now();
    board.pcm.stalled = true;
    EXPECT_EQ(board.press(RateHz * 10), voice::AudioStream::Next::Failed);
    const auto took = board.clock.now() - started;
    EXPECT_GE(took, 3s);
    EXPECT_LT(took, 3200ms);
    EXPECT_FALSE(board.stream.device_open());
}

// A device that is gone is tried again at once, then after waits that double up to two
// seconds, so that the board costs nothing while it waits; the sound waits two seconds for
// it, and the first try once it is back opens it.
TEST(AudioStream, AFailedDeviceIsTriedAgainWithAWaitThatDoublesUpToTwoSeconds) {
    Board board;
    board.pcm.failing_writes = 1000;
    board.pcm.opens = false;
    const auto failed_at = board.clock.now();
    EXPECT_EQ(board.press(TenthOfASecond), voice::AudioStream::Next::Failed);
    EXPECT_EQ(board.clock.now() - failed_at, 2s);
    // At 0, 20, 60, 140, 300, 620 and 1260 ms, and a last time at 2 s.
    EXPECT_EQ(board.pcm.open_calls, 8);
    struct Stretch {
        std::chrono::milliseconds length;
        int opens;
    };
    // Then every two seconds: at 4, 6 and 8 s.
    const Stretch stretches[] = {
        {1000ms, 0},
        {2000ms, 1},
        {4000ms, 2}
    };
    for (const Stretch &s : stretches) {
        const int before = board.pcm.open_calls;
        board.idle_for(s.length);
        EXPECT_EQ(board.pcm.open_calls - before, s.opens) << s.length.count() << " ms";
    }
    board.pcm.opens = true;
    board.pcm.failing_writes = 0;
    board.idle_for(2s);
    EXPECT_TRUE(board.stream.device_open());
    EXPECT_EQ(board.press(TenthOfASecond), voice::AudioStream::Next::Ended);
}

// Silence keeps the stream running for the grace period after a sound; past it the device is
// left alone: no wake-ups at all.
TEST(AudioStream, AfterTheGracePeriodTheStreamSleepsUntilTheNextKey) {
    Board board;
    ASSERT_EQ(board.press(TenthOfASecond), voice::AudioStream::Next::Ended);
    const int drops_before = board.pcm.drops;
    EXPECT_GT(board.idle_for(2900ms), 0) << "within the grace period";
    EXPECT_EQ(board.pcm.drops, drops_before);
    board.idle_for(200ms);
    EXPECT_EQ(board.pcm.drops, drops_before + 1) << "stopped once";
    const int writes = board.pcm.writes;
    EXPECT_EQ(board.idle_for(10s), 0) << "no wake-ups after it";
    EXPECT_EQ(board.pcm.writes, writes);
}

} // namespace
