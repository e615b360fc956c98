// The audio stream on a device and a clock that the test owns: a grace period, a stall limit
// or a back-off of seconds runs at once, and the same way on every machine.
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

// A loud sound at the device's rate.
class Tone final : public voice::FrameSource {
public:
    explicit Tone(std::size_t frames) : frames_(frames) {}
    void start(std::span<const std::byte> voice_data) override {
        left_ = voice_data.empty() ? 0 : frames_;
    }
    std::size_t render(std::span<std::int16_t> out) override {
        const std::size_t frames = std::min(out.size() / 2, left_);
        std::fill_n(out.begin(), 2 * frames, Loud);
        left_ -= frames;
        return frames;
    }
    voice::FrameFormat format() const override { return {RateHz, 2}; }
    void end_loop() override {}
    std::optional<std::uint16_t> take_marker() override { return std::nullopt; }

private:
    std::size_t frames_;
    std::size_t left_ = 0;
};

// The stream driven as the audio thread drives it, in simulated time.
struct Board {
    explicit Board(std::chrono::milliseconds grace = 3000ms)
        : stream(pcm, nullptr, ClockedPcm::Config, grace, clock) {}

    // A key: the sound starts and plays until it ends or the device fails it.
    voice::AudioStream::Next press(std::size_t frames) {
        static constexpr std::byte some[1]{};
        Tone tone(frames);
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
// the board was idle) gets one fresh open, so that the key is heard; a sound played out on it
// makes the next such failure as fresh as the first.
TEST(AudioStream, ADeviceThatFailsTheFirstWriteOfASoundIsOpenedAfreshAndTheKeyIsHeard) {
    struct Case {
        const char *what;
        int failing_writes;
        bool opens_again;
        voice::AudioStream::Next ends;
        std::size_t heard;
    };
    const Case cases[] = {
        {"one failed write, then the device works",               1, true,  voice::AudioStream::Next::Ended,
         TenthOfASecond                                                                                       },
        {"a device that does not open again ends the sound",      1, false,
         voice::AudioStream::Next::Failed,                                                                   0},
        {"one that fails again after the fresh open ends it too", 2, true,
         voice::AudioStream::Next::Failed,                                                                   0},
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
            EXPECT_EQ(board.press(TenthOfASecond), c.ends);
            EXPECT_EQ(board.pcm.loud_frames_heard() - heard_before, c.heard);
            EXPECT_EQ(board.pcm.open_calls - opens_before, 1) << "one fresh open";
            if (c.ends == voice::AudioStream::Next::Ended)
                continue;
            break; // the back-off of a device that failed has been tested elsewhere
        }
    }
}

TEST(AudioStream, ADeviceThatPlaysNothingForASecondHasFailed) {
    Board board;
    const auto started = board.clock.now();
    board.pcm.stalled = true;
    EXPECT_EQ(board.press(RateHz * 10), voice::AudioStream::Next::Failed);
    const auto took = board.clock.now() - started;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 1100ms);
    EXPECT_FALSE(board.stream.device_open());
}

// A device that is gone is tried again after 20 ms, then after waits that double up to two
// seconds, so that the board costs nothing while it waits; the first try once it is back
// opens it.
TEST(AudioStream, AFailedDeviceIsTriedAgainWithAWaitThatDoublesUpToTwoSeconds) {
    Board board;
    board.pcm.failing_writes = 1000;
    board.pcm.opens = false;
    EXPECT_EQ(board.press(TenthOfASecond), voice::AudioStream::Next::Failed);
    struct Stretch {
        std::chrono::milliseconds length;
        int opens;
    };
    // Tries at 20, 60, 140, 300, 620, 1260, 2540, 4540, 6540, 8540 ms after the failure.
    const Stretch stretches[] = {
        {100ms,  2},
        {1900ms, 4},
        {8000ms, 4}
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
