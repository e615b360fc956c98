#include "voice/audio_engine.h"

#include "voice/stream/audio_stream.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace voice {

namespace {

constexpr std::uint16_t StatusPlaying = 0xFFFF;
// How long terminate waits for the audio thread before letting it go.
constexpr auto LongestJoin = std::chrono::milliseconds(300);
// A start said to be coming that has not come by then will not: the file did not read.
constexpr auto ExpectedStartWithin = std::chrono::seconds(1);
// A key whose device opened after it and took it past this is dropped: heard that late, it
// would sound like another key's.
constexpr auto LateStart = std::chrono::milliseconds(500);
// What the stream is made for when the device did not answer at start-up; the device's own
// format replaces it once it opens.
constexpr host::PcmConfig AssumedConfig{48000, 2, 240, 960};

} // namespace

// The protocol between the key loop's thread (the caller of the driver operations) and the
// audio thread, all of it under mutex:
// - the key loop writes source (start, end_loop), generation, playing, paused, quit and
//   status_word, and stores 0xFFFF (a start) and 0 (a stop, the end) in the word;
// - the audio thread reads them, renders from source, stores a marker's value and the 0 of a
//   sound played out (or cut by a failed device), clears playing when the current sound is
//   over, and sets thread_done as it leaves;
// - the key loop reads source for the repeat check (in_endless_repeat).
// The source reads the sound buffer, so once a stop has taken the lock the buffer is read no
// more. stream and pcm are the audio thread's alone while it runs; it works on them with the
// lock let go, so no operation waits for the device, and it stores and signals nothing once
// quit is set.
struct AudioEngine::Core {
    std::unique_ptr<host::PcmOutput> pcm;
    host::ResamplerFactory make_resampler;
    std::chrono::milliseconds grace{0};
    std::function<void()> on_status_change;
    SteadyStreamClock clock;
    std::unique_ptr<AudioStream> stream;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable thread_left;
    std::unique_ptr<FrameSource> source;
    std::atomic<std::uint16_t> *status_word = nullptr;
    std::uint64_t generation = 0;                       // counts starts and stops
    std::chrono::steady_clock::time_point started_at{}; // of the last start
    bool playing = false;
    bool paused = false;
    bool expecting = false;     // a start is on its way while nothing plays
    bool device_failed = false; // the last sound was ended by the device
    bool quit = false;
    bool thread_done = false;

    void store_status(std::uint16_t value) {
        if (status_word != nullptr)
            status_word->store(value);
    }
};

AudioEngine::AudioEngine(std::unique_ptr<host::PcmOutput> pcm,
                         host::ResamplerFactory make_resampler, std::unique_ptr<FrameSource> source,
                         std::function<void()> on_status_change, std::chrono::milliseconds grace)
    : core_(std::make_shared<Core>()) {
    core_->grace = grace;
    core_->pcm = std::move(pcm);
    core_->make_resampler = std::move(make_resampler);
    core_->on_status_change = std::move(on_status_change);
    core_->source = std::move(source);
}

AudioEngine::~AudioEngine() {
    terminate();
}

std::uint16_t AudioEngine::set_port(std::uint16_t) {
    return 0;
}

std::uint16_t AudioEngine::set_interrupt(std::uint16_t) {
    return 0;
}

std::uint16_t AudioEngine::initialise() {
    if (thread_.joinable())
        return 0;
    if (abandoned_)
        return 1;
    // A device that does not answer is not plainly absent: the board goes on without it, and
    // the next key tries it again.
    const bool opened = core_->pcm->open();
    if (!opened && !core_->pcm->open_timed_out())
        return 1;
    core_->stream = std::make_unique<AudioStream>(*core_->pcm, core_->make_resampler,
                                                  opened ? core_->pcm->config() : AssumedConfig,
                                                  core_->grace, core_->clock);
    if (!opened)
        core_->stream->start_without_device();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(core_->mutex);
        core_->quit = core_->thread_done = false;
        core_->playing = core_->paused = false;
        generation = core_->generation;
    }
    // The thread starts from the generation seen here, so a start made before it first
    // takes the lock is not missed.
    thread_ = std::thread([core = core_, generation] { run(*core, generation); });
    return 0;
}

std::uint16_t AudioEngine::set_status_word(std::atomic<std::uint16_t> *word) {
    std::lock_guard lock(core_->mutex);
    core_->status_word = word;
    return 0;
}

std::uint16_t AudioEngine::start_output(std::span<const std::byte> voice_data) {
    return start([&](FrameSource &source) {
        source.start(voice_data);
        return true;
    });
}

std::uint16_t AudioEngine::start_stream(std::unique_ptr<host::ReadableFile> file) {
    return start([&](FrameSource &source) { return source.start_stream(std::move(file)); });
}

bool AudioEngine::take_stream_failure() {
    std::lock_guard lock(core_->mutex);
    return core_->source->take_failure();
}

template <class StartSource> std::uint16_t AudioEngine::start(StartSource &&start_source) {
    {
        std::lock_guard lock(core_->mutex);
        if (!thread_.joinable())
            return 0;
        if (!start_source(*core_->source))
            return 1;
        ++core_->generation;
        core_->playing = true;
        core_->paused = false;
        core_->expecting = false;
        core_->device_failed = false;
        core_->started_at = core_->clock.now();
        core_->store_status(StatusPlaying);
    }
    core_->wake.notify_one();
    // The scheduler often wakes the audio thread on this thread's processor, where it would
    // wait for the key loop to draw the status line before it writes the sound's first frames.
    std::this_thread::yield();
    return 0;
}

std::uint16_t AudioEngine::stop_output() {
    std::lock_guard lock(core_->mutex);
    core_->source->start({});
    ++core_->generation;
    core_->playing = core_->paused = false;
    core_->store_status(0);
    core_->wake.notify_one();
    return 0;
}

std::uint16_t AudioEngine::terminate() {
    std::unique_lock lock(core_->mutex);
    core_->quit = true;
    if (core_->playing)
        core_->store_status(0);
    core_->playing = core_->paused = false;
    core_->source->start({});
    core_->wake.notify_one();
    if (!thread_.joinable())
        return 0;
    if (!core_->thread_left.wait_for(lock, LongestJoin, [this] { return core_->thread_done; })) {
        // A device holds the thread in a call that has not returned: the run ends without it.
        thread_.detach();
        abandoned_ = true;
        return 0;
    }
    lock.unlock();
    thread_.join();
    core_->stream.reset();
    core_->pcm->close();
    return 0;
}

std::uint16_t AudioEngine::pause_output() {
    std::lock_guard lock(core_->mutex);
    if (!core_->playing || core_->paused)
        return 1;
    core_->paused = true;
    core_->wake.notify_one();
    return 0;
}

std::uint16_t AudioEngine::continue_output() {
    std::lock_guard lock(core_->mutex);
    if (!core_->paused)
        return 1;
    core_->paused = false;
    core_->wake.notify_one();
    return 0;
}

std::uint16_t AudioEngine::end_loop(std::uint16_t mode) {
    std::lock_guard lock(core_->mutex);
    if (mode != 0 || !core_->playing)
        return 1;
    core_->source->end_loop();
    return 0;
}

void AudioEngine::expect_output() {
    {
        std::lock_guard lock(core_->mutex);
        if (!thread_.joinable() || core_->playing || core_->expecting)
            return;
        core_->expecting = true;
    }
    core_->wake.notify_one();
}

bool AudioEngine::take_device_failure() {
    std::lock_guard lock(core_->mutex);
    return std::exchange(core_->device_failed, false);
}

bool AudioEngine::in_endless_repeat() {
    std::lock_guard lock(core_->mutex);
    return core_->playing && core_->source->in_endless_repeat();
}

void AudioEngine::run(Core &core, std::uint64_t seen) {
    core.pcm->enter_writing_thread();
    AudioStream &stream = *core.stream;
    stream.prepare();
    std::unique_lock lock(core.mutex);
    bool active = false;
    bool paused_here = false;
    const auto changed = [&] {
        return core.quit || core.generation != seen || core.expecting ||
               (active && core.paused != paused_here);
    };
    // Work on the stream and the device with the lock let go; false when the engine was
    // ended meanwhile.
    const auto unlocked = [&](auto &&work) {
        lock.unlock();
        work();
        lock.lock();
        return !core.quit;
    };
    // The current sound is over as one played to its end: the word falls to 0.
    const auto finish = [&](bool failed) {
        const bool current = core.generation == seen;
        if (current) {
            core.playing = false;
            active = false;
            core.device_failed = failed;
            core.store_status(0);
        }
        return unlocked([&] {
            if (current && core.on_status_change)
                core.on_status_change();
            if (!failed)
                stream.restart();
        });
    };
    while (!core.quit) {
        if (core.generation != seen) {
            seen = core.generation;
            active = core.playing;
            paused_here = false;
            bool open = true;
            const auto started_at = core.started_at;
            if (!unlocked([&] {
                    if (active) {
                        stream.restart();
                        stream.reopen_device(AudioStream::Reopen::AtOnce);
                    } else {
                        stream.stop();
                    }
                    // Only an open that kept the key waiting makes it late: a thread the
                    // scheduler let run late (a loaded machine) still plays the key.
                    const bool opened_after_key = stream.opened_at() > started_at;
                    open = stream.device_open() &&
                           !(opened_after_key && core.clock.now() - started_at > LateStart);
                }))
                break;
            // Without a device a sound ends at once, as one that has played out.
            if (active && !open && !finish(true))
                break;
            continue;
        }
        if (!active && core.expecting) {
            core.expecting = false;
            // The key loop reads the sound's file meanwhile: a device closed to rest opens now,
            // and the thread is awake when the start comes.
            bool opened = false;
            if (!unlocked([&] {
                    const bool was_open = stream.device_open();
                    stream.reopen_device(AudioStream::Reopen::IfResting);
                    opened = !was_open && stream.device_open();
                }))
                break;
            // The idle work would close that device again: it waits for the start.
            if (opened)
                core.wake.wait_for(lock, ExpectedStartWithin, changed);
            continue;
        }
        if (!active) {
            std::optional<std::chrono::nanoseconds> retry;
            if (!unlocked([&] {
                    stream.write_fade_out();
                    stream.tidy();
                    retry = stream.reopen_device(AudioStream::Reopen::WhenDue);
                    if (!retry)
                        retry = stream.keep_alive();
                }))
                break;
            if (retry)
                core.wake.wait_for(lock, *retry, changed);
            else
                core.wake.wait(lock, changed);
            continue;
        }
        if (core.paused != paused_here) {
            paused_here = core.paused;
            if (paused_here && !unlocked([&] { stream.pause(); }))
                break;
            continue;
        }
        if (paused_here) {
            core.wake.wait(lock, changed);
            continue;
        }

        const std::optional<std::uint16_t> marker = stream.fill(*core.source);
        // A marker of 0 would read as the end of output while the sound still plays.
        const bool marked = marker.has_value() && *marker != 0;
        if (marked)
            core.store_status(*marker);
        AudioStream::Step step;
        if (!unlocked([&] {
                if (marked && core.on_status_change)
                    core.on_status_change();
                step = stream.write_or_wait();
            }))
            break;

        if (step.next == AudioStream::Next::Ended || step.next == AudioStream::Next::Failed) {
            if (!finish(step.next == AudioStream::Next::Failed))
                break;
        } else if (step.next == AudioStream::Next::Wait) {
            core.wake.wait_for(lock, step.wait, changed);
        }
    }
    core.thread_done = true;
    core.thread_left.notify_all();
}

} // namespace voice
