#include "voice/audio_engine.h"

#include "voice/audio_stream.h"

#include <optional>
#include <utility>

namespace voice {

namespace {

constexpr std::uint16_t StatusPlaying = 0xFFFF;

} // namespace

AudioEngine::AudioEngine(std::unique_ptr<host::PcmOutput> pcm,
                         host::ResamplerFactory make_resampler, std::unique_ptr<FrameSource> source,
                         std::function<void()> on_status_change)
    : pcm_(std::move(pcm)), make_resampler_(std::move(make_resampler)),
      on_status_change_(std::move(on_status_change)), source_(std::move(source)) {}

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
    if (!pcm_->open())
        return 1;
    stream_ = std::make_unique<AudioStream>(*pcm_, make_resampler_, pcm_->config());
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
        playing_ = paused_ = false;
        generation = generation_;
    }
    // The thread starts from the generation seen here, so a start made before it first
    // takes the lock is not missed.
    thread_ = std::thread([this, generation] { run(generation); });
    return 0;
}

std::uint16_t AudioEngine::set_status_word(std::atomic<std::uint16_t> *word) {
    std::lock_guard lock(mutex_);
    status_word_ = word;
    return 0;
}

std::uint16_t AudioEngine::start_output(std::span<const std::byte> voice_data) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable())
        return 0;
    source_->start(voice_data);
    ++generation_;
    playing_ = true;
    paused_ = false;
    store_status(StatusPlaying);
    wake_.notify_one();
    return 0;
}

std::uint16_t AudioEngine::stop_output() {
    std::lock_guard lock(mutex_);
    source_->start({});
    ++generation_;
    playing_ = paused_ = false;
    store_status(0);
    wake_.notify_one();
    return 0;
}

std::uint16_t AudioEngine::terminate() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        if (playing_)
            store_status(0);
        playing_ = paused_ = false;
        source_->start({});
        wake_.notify_one();
    }
    if (thread_.joinable()) {
        thread_.join();
        stream_.reset();
        pcm_->close();
    }
    return 0;
}

std::uint16_t AudioEngine::pause_output() {
    std::lock_guard lock(mutex_);
    if (!playing_ || paused_)
        return 1;
    paused_ = true;
    wake_.notify_one();
    return 0;
}

std::uint16_t AudioEngine::continue_output() {
    std::lock_guard lock(mutex_);
    if (!paused_)
        return 1;
    paused_ = false;
    wake_.notify_one();
    return 0;
}

std::uint16_t AudioEngine::end_loop(std::uint16_t mode) {
    std::lock_guard lock(mutex_);
    if (mode != 0 || !playing_)
        return 1;
    source_->end_loop();
    return 0;
}

bool AudioEngine::in_endless_repeat() {
    std::lock_guard lock(mutex_);
    return playing_ && source_->in_endless_repeat();
}

void AudioEngine::store_status(std::uint16_t value) {
    if (status_word_ != nullptr)
        status_word_->store(value);
}

void AudioEngine::run(std::uint64_t seen) {
    pcm_->enter_writing_thread();
    std::unique_lock lock(mutex_);
    bool active = false;
    bool paused_here = false;
    const auto changed = [&] {
        return quit_ || generation_ != seen || (active && paused_ != paused_here);
    };
    while (!quit_) {
        if (generation_ != seen) {
            seen = generation_;
            active = playing_;
            paused_here = false;
            lock.unlock();
            stream_->restart();
            lock.lock();
            continue;
        }
        if (!active) {
            lock.unlock();
            stream_->tidy();
            const std::optional<std::chrono::nanoseconds> again = stream_->keep_alive();
            lock.lock();
            if (again)
                wake_.wait_for(lock, *again, changed);
            else
                wake_.wait(lock, changed);
            continue;
        }
        if (paused_ != paused_here) {
            paused_here = paused_;
            if (paused_here) {
                lock.unlock();
                stream_->pause();
                lock.lock();
            }
            continue;
        }
        if (paused_here) {
            wake_.wait(lock, changed);
            continue;
        }

        const std::optional<std::uint16_t> marker = stream_->fill(*source_);
        // A marker of 0 would read as the end of output while the sound still plays.
        const bool marked = marker.has_value() && *marker != 0;
        if (marked)
            store_status(*marker);
        lock.unlock();
        if (marked && on_status_change_)
            on_status_change_();
        const AudioStream::Step step = stream_->write_or_wait();
        lock.lock();

        if (step.next == AudioStream::Next::Ended) {
            const bool current = generation_ == seen;
            if (current) {
                playing_ = false;
                active = false;
                store_status(0);
            }
            lock.unlock();
            if (current && on_status_change_)
                on_status_change_();
            stream_->restart();
            lock.lock();
        } else if (step.next == AudioStream::Next::Wait) {
            wake_.wait_for(lock, step.wait, changed);
        }
    }
}

} // namespace voice
