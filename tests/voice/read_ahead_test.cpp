/*
 * Runs ReadAhead on made-up sounds whose samples follow from their frame and channel, so that
 * loss, repetition or disorder shows without real audio. A OneByteFile given to start picks a
 * Script, ScriptedReader turns it into a ScriptedSound, and the tests poll the decoded frames out
 * with take. An empty take means either that more is coming or that the sound is over, and waiting
 * tells which; failed then tells whether no frame ever came. Decoding runs on another thread, so
 * the tests share atomics with it and poll under deadlines.
 */
#include "voice/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sample i of every channel of a made-up sound: a ramp that wraps, so that order shows.
std::int16_t sample_at(std::uint64_t frame, unsigned channel) {
    // The remainder is 0 to 20000, so samples lie between -10000 and 10000 and fit 16 bits. Frame
    // 0 gives -10000 and -9999 in stereo, frame 1 gives -9993 and -9992, so swapped channels show
    // as well as swapped frames.
    return static_cast<std::int16_t>(static_cast<int>((frame * 7 + channel) % 20001) - 10000);
}

// One made-up sound. gate and decoded point to atomics of the test, which have to outlive the
// ReadAhead, because copies of the script use them from the decoding thread.
struct Script {
    std::uint64_t frames = 0; // what the file holds
    unsigned channels = 2;
    std::uint32_t rate_hz = 8000;
    bool fault_at_end = false;                     // it ends at a decode error
    bool refused = false;                          // no format takes it
    std::atomic<bool> *gate = nullptr;             // reads wait while it is false
    std::uint64_t gated_from = 0;                  // ... once this many frames were read
    std::atomic<std::uint64_t> *decoded = nullptr; // frames handed out so far
};

class ScriptedSound final : public host::SoundFile {
public:
    explicit ScriptedSound(const Script &script) : script_(script) {}
    host::SoundFileFormat format() const override { return {script_.rate_hz, script_.channels}; }
    std::size_t read(std::span<std::int16_t> out) override {
        // The gate is looked at before each read, not within one: with gated_from at 1 the first
        // read passes whole, since no frame is out yet, and the second waits.
        while (script_.gate != nullptr && at_ >= script_.gated_from && !script_.gate->load())
            std::this_thread::sleep_for(1ms);
        // Cut to whole frames and to what is left. At the end this is 0, which tells the caller
        // that no more will come.
        const std::uint64_t frames =
            std::min<std::uint64_t>(out.size() / script_.channels, script_.frames - at_);
        for (std::uint64_t f = 0; f < frames; ++f)
            for (unsigned c = 0; c < script_.channels; ++c)
                out[f * script_.channels + c] = sample_at(at_ + f, c);
        at_ += frames;
        // Stored before the frames are returned, so the count is never below what a test has
        // taken. The unsigned subtraction for most_ahead relies on that.
        if (script_.decoded != nullptr)
            script_.decoded->store(at_);
        return static_cast<std::size_t>(frames);
    }
    // True only once the last frame was read, or from the outset when the script has no frames.
    bool faulted() const override { return script_.fault_at_end && at_ == script_.frames; }

private:
    Script script_;
    std::uint64_t at_ = 0;
};

// Each file names its script by its one byte.
class ScriptedReader final : public host::SoundFileReader {
public:
    explicit ScriptedReader(std::vector<Script> scripts) : scripts_(std::move(scripts)) {}
    std::unique_ptr<host::SoundFile> open(std::unique_ptr<host::ReadableFile> file) override {
        std::byte which{};
        host::FileError error = host::FileError::None;
        file->read(std::span(&which, 1), error);
        // A byte without a script throws here instead of reading past the vector.
        const Script &script = scripts_.at(static_cast<std::size_t>(which));
        if (script.refused)
            return nullptr;
        return std::make_unique<ScriptedSound>(script);
    }

private:
    std::vector<Script> scripts_;
};

// Gives its byte once and then nothing, as at the end of a file. It can't be rewound, so a reader
// gets one chance to learn the script.
class OneByteFile final : public host::ReadableFile {
public:
    explicit OneByteFile(int which) : which_(static_cast<std::byte>(which)) {}
    std::int64_t size() const override { return 1; }
    std::size_t read(std::span<std::byte> out, host::FileError &error) override {
        error = host::FileError::None;
        if (read_ || out.empty())
            return 0;
        read_ = true;
        out[0] = which_;
        return 1;
    }
    bool seek(std::int64_t) override { return false; }
    host::FileError close() override { return host::FileError::None; }

private:
    std::byte which_;
    bool read_ = false;
};

// Takes frames until the sound ends, within a deadline; all it took.
std::vector<std::int16_t> take_all(voice::ReadAhead &ahead, unsigned channels,
                                   std::size_t most_samples = SIZE_MAX) {
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> chunk(256 * channels);
    // If the sound never ends, the deadline returns what came so far, and the caller's check of
    // the size fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Checked between chunks, so the result can exceed most_samples by less than one chunk.
    while (all.size() < most_samples && std::chrono::steady_clock::now() < deadline) {
        const std::size_t frames = ahead.take(chunk);
        // Only the first frames * channels samples are new; the rest of chunk may be left from an
        // earlier take.
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<long>(frames * channels));
        // Nothing taken and nothing to wait for is the end. Nothing taken while waiting means that
        // the decoder is behind, so the loop sleeps briefly and asks again.
        if (frames == 0 && !ahead.waiting())
            break;
        if (frames == 0)
            std::this_thread::sleep_for(100us);
    }
    return all;
}

// samples must hold at least frames * channels values. With no frames the answer is true, so an
// empty take does not spoil the order.
bool in_order_from(const std::vector<std::int16_t> &samples, unsigned channels,
                   std::uint64_t first_frame, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            if (samples[f * channels + c] != sample_at(first_frame + f, c))
                return false;
    return true;
}

TEST(ReadAhead, ALongSoundComesWholeAndInOrderThroughABoundedRing) {
    // Ten minutes at 8 kHz stereo; the reader may never be more than the ring ahead.
    std::atomic<std::uint64_t> decoded{0};
    Script script{.frames = 600 * 8000, .channels = 2, .decoded = &decoded};
    voice::ReadAhead ahead(std::make_unique<ScriptedReader>(std::vector{script}));
    ahead.start(std::make_unique<OneByteFile>(0));
    std::vector<std::int16_t> chunk(512);
    std::uint64_t taken = 0;
    bool ordered = true;
    // Counted in frames, whereas the ring and a read are sized in samples; hence the limit below
    // is halved for stereo.
    std::uint64_t most_ahead = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::size_t frames = ahead.take(chunk);
        ordered = ordered && in_order_from(chunk, 2, taken, frames);
        taken += frames;
        most_ahead = std::max(most_ahead, decoded.load() - taken);
        if (frames == 0 && !ahead.waiting())
            break;
    }
    EXPECT_EQ(taken, script.frames);
    EXPECT_TRUE(ordered);
    // The ring (a MiB), and a read of 16384 samples under way.
    EXPECT_LE(most_ahead, (voice::ReadAhead::DefaultRingSamples + 16384) / 2);
    EXPECT_FALSE(ahead.failed());
}

TEST(ReadAhead, OnlyASoundCutByAFaultFadesOutAtItsEnd) {
    struct Case {
        const char *what;
        bool fault;
    };
    const Case cases[] = {
        {"a clean end", false},
        {"a fault",     true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 5 ms at 8 kHz: 40 frames of fade.
        Script script{.frames = 3000, .channels = 1, .fault_at_end = c.fault};
        voice::ReadAhead ahead(std::make_unique<ScriptedReader>(std::vector{script}));
        ahead.start(std::make_unique<OneByteFile>(0));
        const std::vector<std::int16_t> heard = take_all(ahead, 1);
        ASSERT_EQ(heard.size(), script.frames);
        // 5 ms of 8000 frames a second are 40 frames, so the fade begins at frame 2960.
        const std::size_t fade_from = script.frames - 40;
        EXPECT_TRUE(in_order_from(heard, 1, 0, c.fault ? fade_from : script.frames));
        if (c.fault) {
            for (std::size_t f = fade_from; f < script.frames; ++f) {
                SCOPED_TRACE(f);
                // The gain runs from 40/41 at frame 2960 to 1/41 at frame 2999. The tolerance of 1
                // leaves room for rounding to whole samples.
                const double gain = static_cast<double>(script.frames - f) / 41.0;
                EXPECT_NEAR(heard[f], sample_at(f, 0) * gain, 1.0);
            }
        }
        // Frames were heard, so even a sound cut by a fault does not count as failed.
        EXPECT_FALSE(ahead.failed());
    }
}

TEST(ReadAhead, ASoundWithoutAFrameFails) {
    struct Case {
        const char *what;
        Script script;
    };
    const Case cases[] = {
        {"no reader takes it", Script{.frames = 100, .refused = true}   },
        {"nothing decodes",    Script{.frames = 0, .fault_at_end = true}},
        {"an empty file",      Script{.frames = 0}                      },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        voice::ReadAhead ahead(std::make_unique<ScriptedReader>(std::vector{c.script}));
        ahead.start(std::make_unique<OneByteFile>(0));
        EXPECT_TRUE(take_all(ahead, 2).empty());
        EXPECT_FALSE(ahead.waiting());
        // The empty file fails too, though it ends without a fault: what counts is that no frame
        // came.
        EXPECT_TRUE(ahead.failed());
        ahead.stop();
        EXPECT_FALSE(ahead.failed()) << "a stop forgets it";
    }
}

TEST(ReadAhead, WaitsWithoutEndingWhileTheFirstFramesAreRead) {
    std::atomic<bool> gate{false};
    Script script{.frames = 500, .channels = 1, .gate = &gate};
    voice::ReadAhead ahead(std::make_unique<ScriptedReader>(std::vector{script}));
    ahead.start(std::make_unique<OneByteFile>(0));
    std::vector<std::int16_t> chunk(64);
    // Gives the thread time to reach the gate. On a slow machine that has not got there, the take
    // is empty just the same.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ahead.take(chunk), 0u);
    EXPECT_TRUE(ahead.waiting());
    gate = true;
    EXPECT_EQ(take_all(ahead, 1).size(), 500u);
    EXPECT_FALSE(ahead.waiting());
}

// The first read's frames alone would last a few milliseconds at a high rate: handed out at
// once, a decoding thread that then runs late leaves a gap inside the sound.
TEST(ReadAhead, TheFirstFramesWaitForALeadSoThatALateReadLeavesNoGap) {
    std::atomic<bool> gate{false};
    Script script{.frames = 20000, .channels = 1, .rate_hz = 48000, .gate = &gate, .gated_from = 1};
    voice::ReadAhead ahead(std::make_unique<ScriptedReader>(std::vector{script}));
    ahead.start(std::make_unique<OneByteFile>(0));
    std::vector<std::int16_t> chunk(64);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ahead.take(chunk), 0u) << "the first read decoded, the lead not yet";
    EXPECT_TRUE(ahead.waiting());
    gate = true;
    const std::vector<std::int16_t> heard = take_all(ahead, 1);
    ASSERT_EQ(heard.size(), script.frames);
    EXPECT_TRUE(in_order_from(heard, 1, 0, script.frames));
}

TEST(ReadAhead, ANewStartDropsTheSoundUnderWay) {
    Script first{.frames = 100000, .channels = 1};
    Script second{.frames = 2000, .channels = 2, .rate_hz = 44100};
    voice::ReadAhead ahead(std::make_unique<ScriptedReader>(std::vector{first, second}));
    ahead.start(std::make_unique<OneByteFile>(0));
    // Leaves most of the first sound's 100000 frames untaken, so frames of it can still be in the
    // ring when the next start comes.
    ASSERT_GE(take_all(ahead, 1, 1000).size(), 1000u);
    ahead.start(std::make_unique<OneByteFile>(1));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The format is known only after the decoding thread has opened the file, hence the polling. A
    // rate of 44100 instead of 8000 shows that it belongs to the second sound.
    while (!ahead.format() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100us);
    ASSERT_TRUE(ahead.format());
    EXPECT_EQ(ahead.format()->sample_rate_hz, 44100u);
    const std::vector<std::int16_t> heard = take_all(ahead, 2);
    ASSERT_EQ(heard.size(), 2 * second.frames);
    EXPECT_TRUE(in_order_from(heard, 2, 0, second.frames));
}

} // namespace
