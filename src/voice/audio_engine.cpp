#include "voice/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace voice {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t StatusPlaying = 0xFFFF;
constexpr std::size_t ChunkFrames = 256;       // frames asked of the source at a time
constexpr std::size_t MaxSourceChannels = 255; // FrameFormat::channels is 8 bits
constexpr std::size_t ConvertFrames = 4096;    // most frames one resampler call may emit
constexpr std::size_t ResamplersKept = 8;
constexpr std::size_t ResamplersPerRate = 2;
constexpr auto ShortestWait = std::chrono::microseconds(500);

std::chrono::nanoseconds frames_to_duration(std::size_t frames, std::uint32_t rate_hz) {
    const auto ns = static_cast<std::int64_t>(static_cast<double>(frames) * 1e9 / rate_hz);
    return std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(ns), ShortestWait);
}

// Output frames waiting to be written, with room in front for frames to play again.
class FrameFifo {
public:
    FrameFifo(std::size_t capacity_frames, unsigned channels)
        : channels_(channels), samples_(capacity_frames * channels) {}

    std::size_t frames() const { return (end_ - begin_) / channels_; }
    std::span<const std::int16_t> front(std::size_t frames) const {
        return std::span(samples_).subspan(begin_, frames * channels_);
    }
    void consume(std::size_t frames) { begin_ += frames * channels_; }
    std::span<std::int16_t> room(std::size_t most_frames) {
        compact();
        const std::size_t free_frames = (samples_.size() - end_) / channels_;
        return std::span(samples_).subspan(end_, std::min(free_frames, most_frames) * channels_);
    }
    void commit(std::size_t frames) { end_ += frames * channels_; }
    // Room for frames at the front, ahead of what is queued; the caller fills it.
    std::span<std::int16_t> open_front(std::size_t frames) {
        compact();
        const std::size_t samples = std::min(frames * channels_, samples_.size() - end_);
        std::memmove(samples_.data() + samples, samples_.data(), end_ * sizeof(std::int16_t));
        end_ += samples;
        return std::span(samples_).first(samples);
    }
    void clear() { begin_ = end_ = 0; }

private:
    void compact() {
        if (begin_ == 0)
            return;
        std::memmove(samples_.data(), samples_.data() + begin_,
                     (end_ - begin_) * sizeof(std::int16_t));
        end_ -= begin_;
        begin_ = 0;
    }

    unsigned channels_;
    std::vector<std::int16_t> samples_;
    std::size_t begin_ = 0; // in samples
    std::size_t end_ = 0;
};

// The frames last handed to the device, so that a pause can hand back what was not heard.
class History {
public:
    History(std::size_t capacity_frames, unsigned channels)
        : channels_(channels), samples_(capacity_frames * channels) {}

    std::size_t frames() const { return count_ / channels_; }
    void append(std::span<const std::int16_t> samples) {
        if (samples.size() >= samples_.size())
            samples = samples.last(samples_.size());
        for (std::int16_t sample : samples) {
            samples_[(start_ + count_) % samples_.size()] = sample;
            if (count_ < samples_.size())
                ++count_;
            else
                start_ = (start_ + 1) % samples_.size();
        }
    }
    // Moves the newest out.size() samples into out, oldest first.
    void take_newest(std::span<std::int16_t> out) {
        const std::size_t first = count_ - out.size();
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = samples_[(start_ + first + i) % samples_.size()];
        count_ = first;
    }
    void clear() { start_ = count_ = 0; }

private:
    unsigned channels_;
    std::vector<std::int16_t> samples_;
    std::size_t start_ = 0; // in samples
    std::size_t count_ = 0;
};

// Where the device would be if it played at its nominal rate from the first write on. A
// device that keeps frames in its ring paces itself and the clock follows it; one that takes
// everything at once (ALSA's null) is paced by the clock instead, so that a sound still lasts
// as long as it would have sounded and the thread does not spin.
class Pacer {
public:
    explicit Pacer(std::uint32_t rate_hz) : rate_hz_(rate_hz) {}

    void reset() {
        started_ = false;
        written_ = 0;
    }
    void on_write(std::size_t frames, SteadyClock::time_point now) {
        if (!started_) {
            started_ = true;
            origin_ = now;
        }
        written_ += frames;
    }
    void follow_device(std::size_t queued_frames, SteadyClock::time_point now) {
        if (!started_)
            return;
        const std::uint64_t played = written_ - std::min<std::uint64_t>(queued_frames, written_);
        origin_ = now - std::chrono::nanoseconds(static_cast<std::int64_t>(
                            static_cast<double>(played) * 1e9 / rate_hz_));
    }
    std::size_t pending(SteadyClock::time_point now) const {
        if (!started_)
            return 0;
        const double elapsed_s = std::chrono::duration<double>(now - origin_).count();
        const auto played = static_cast<std::uint64_t>(std::max(0.0, elapsed_s) * rate_hz_);
        return written_ > played ? static_cast<std::size_t>(written_ - played) : 0;
    }

private:
    std::uint32_t rate_hz_;
    bool started_ = false;
    SteadyClock::time_point origin_{};
    std::uint64_t written_ = 0;
};

// One resampler per input rate, kept from sound to sound: a sound played again finds one
// ready and nothing is created or cleared before its first period. A spare per rate, made
// while the first one plays, lets a restart at the same rate start at once while the used
// one is cleared later.
class ResamplerPool {
public:
    ResamplerPool(host::ResamplerFactory factory, std::uint32_t output_rate_hz, unsigned channels)
        : factory_(std::move(factory)), output_rate_hz_(output_rate_hz), channels_(channels) {
        entries_.reserve(ResamplersKept);
    }

    host::Resampler *acquire(std::uint32_t input_rate_hz) {
        ++uses_;
        std::size_t same_rate = 0;
        Entry *dirty = nullptr;
        for (Entry &entry : entries_) {
            if (entry.rate_hz != input_rate_hz)
                continue;
            ++same_rate;
            if (entry.in_use)
                continue;
            if (entry.clean)
                return take(entry);
            dirty = &entry;
        }
        if (dirty != nullptr && same_rate >= ResamplersPerRate) {
            dirty->resampler->reset();
            return take(*dirty);
        }
        if (!factory_)
            return nullptr;
        std::unique_ptr<host::Resampler> made = factory_(input_rate_hz, output_rate_hz_, channels_);
        if (made == nullptr)
            return nullptr;
        if (entries_.size() >= ResamplersKept)
            evict_oldest();
        entries_.push_back({input_rate_hz, std::move(made), false, true, 0});
        return take(entries_.back());
    }
    void release(host::Resampler *resampler) {
        for (Entry &entry : entries_)
            if (entry.resampler.get() == resampler)
                entry.in_use = false;
    }
    // Clears one used resampler, or makes the spare of the rate in use; false when there is
    // nothing left to do.
    bool tidy_one() {
        for (Entry &entry : entries_) {
            if (!entry.in_use && !entry.clean) {
                entry.resampler->reset();
                entry.clean = true;
                return true;
            }
        }
        for (const Entry &entry : entries_) {
            if (entry.in_use && count(entry.rate_hz) < ResamplersPerRate &&
                entries_.size() < ResamplersKept && factory_) {
                const std::uint32_t rate_hz = entry.rate_hz;
                std::unique_ptr<host::Resampler> spare =
                    factory_(rate_hz, output_rate_hz_, channels_);
                if (spare == nullptr)
                    return false;
                entries_.push_back({rate_hz, std::move(spare), false, true, uses_});
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        std::uint32_t rate_hz;
        std::unique_ptr<host::Resampler> resampler;
        bool in_use;
        bool clean;
        std::uint64_t last_use;
    };

    std::size_t count(std::uint32_t rate_hz) const {
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(),
                          [rate_hz](const Entry &entry) { return entry.rate_hz == rate_hz; }));
    }
    host::Resampler *take(Entry &entry) {
        entry.in_use = true;
        entry.clean = false;
        entry.last_use = uses_;
        return entry.resampler.get();
    }
    void evict_oldest() {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (!it->in_use && (oldest == entries_.end() || it->last_use < oldest->last_use))
                oldest = it;
        if (oldest != entries_.end())
            entries_.erase(oldest);
    }

    host::ResamplerFactory factory_;
    std::uint32_t output_rate_hz_;
    unsigned channels_;
    std::vector<Entry> entries_;
    std::uint64_t uses_ = 0;
};

} // namespace

void map_channels(std::span<const std::int16_t> in, unsigned in_channels,
                  std::span<std::int16_t> out, unsigned out_channels) {
    const std::size_t frames = in.size() / in_channels;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t *from = in.data() + f * in_channels;
        std::int16_t *to = out.data() + f * out_channels;
        if (out_channels == 1 && in_channels > 1) {
            long sum = 0;
            for (unsigned c = 0; c < in_channels; ++c)
                sum += from[c];
            to[0] = static_cast<std::int16_t>(sum / static_cast<long>(in_channels));
            continue;
        }
        for (unsigned c = 0; c < out_channels; ++c) {
            if (in_channels == 1)
                to[c] = from[0];
            else
                to[c] = c < in_channels ? from[c] : std::int16_t{0};
        }
    }
}

// The audio thread's side: turns the source's frames into device frames and feeds the PCM.
class AudioEngine::Stream {
public:
    enum class Next { Wrote, Wait, Ended };
    struct Step {
        Next next = Next::Wrote;
        std::chrono::nanoseconds wait{0};
    };

    Stream(host::PcmOutput &pcm, host::ResamplerFactory factory, const host::PcmConfig &config)
        : pcm_(pcm), rate_hz_(config.sample_rate_hz), channels_(std::max(1u, config.channels)),
          period_frames_(std::max<std::size_t>(1, config.period_frames)),
          buffer_frames_(std::max(period_frames_, config.buffer_frames)),
          history_frames_(std::max<std::size_t>(rate_hz_ / 2, 4 * buffer_frames_)),
          rendered_(ChunkFrames * MaxSourceChannels), staged_(ChunkFrames * channels_),
          fifo_(history_frames_ + period_frames_ + 2 * ConvertFrames, channels_),
          history_(history_frames_, channels_), pacer_(rate_hz_),
          pool_(std::move(factory), rate_hz_, channels_) {}

    // Forgets the sound under way; whatever the device still holds is thrown away.
    void restart() {
        release_resampler();
        staged_frames_ = 0;
        flushing_ = source_ended_ = drained_ = false;
        fifo_.clear();
        history_.clear();
        pacer_.reset();
        if (written_since_drop_) {
            pcm_.drop();
            written_since_drop_ = false;
        }
    }

    // Brings at least a period into the FIFO unless the sound has ended. Reads the source, so
    // the engine's lock is held. Returns the value of a marker passed on the way.
    std::optional<std::uint16_t> fill(FrameSource &source) {
        std::optional<std::uint16_t> marker;
        while (fifo_.frames() < period_frames_ && !drained_) {
            if (flushing_) {
                const std::size_t made = resampler_->flush(fifo_.room(ConvertFrames));
                fifo_.commit(made);
                if (made == 0) {
                    release_resampler();
                    flushing_ = false;
                }
            } else if (staged_frames_ > 0) {
                if (staged_rate_hz_ != resampler_rate_hz_ && resampler_ != nullptr)
                    flushing_ = true; // the old rate's tail comes out before the new rate
                else
                    convert_staged();
            } else if (source_ended_) {
                if (resampler_ != nullptr)
                    flushing_ = true;
                else
                    drained_ = true;
            } else {
                render_chunk(source, marker);
            }
        }
        return marker;
    }

    // Writes what the device has room for, or says how long to wait for room or, once all is
    // written, for the last frame to be heard.
    Step write_or_wait() {
        if (fifo_.frames() == 0) {
            const std::size_t unheard = unheard_frames();
            if (unheard == 0)
                return {Next::Ended, {}};
            return {Next::Wait, frames_to_duration(std::min(unheard, period_frames_), rate_hz_)};
        }
        const std::size_t room = room_frames();
        const std::size_t wanted = std::min(fifo_.frames(), period_frames_);
        if (room < wanted) {
            pool_.tidy_one();
            return {Next::Wait, frames_to_duration(wanted - room, rate_hz_)};
        }
        const std::size_t frames = std::min(fifo_.frames(), room);
        const std::span<const std::int16_t> samples = fifo_.front(frames);
        // A device that fails is taken as having played the frames, so the sound still
        // ends on time.
        pcm_.write(samples);
        written_since_drop_ = true;
        pacer_.on_write(frames, SteadyClock::now());
        history_.append(samples);
        fifo_.consume(frames);
        return {Next::Wrote, {}};
    }

    // Stops the device where it is; what it had not played yet goes back to the FIFO's front
    // so that continuing loses and repeats nothing.
    void pause() {
        const std::size_t unheard = std::min(unheard_frames(), history_.frames());
        pcm_.drop();
        written_since_drop_ = false;
        pacer_.reset();
        history_.take_newest(fifo_.open_front(unheard));
    }

    void tidy() {
        while (pool_.tidy_one()) {
        }
    }

private:
    void render_chunk(FrameSource &source, std::optional<std::uint16_t> &marker) {
        const FrameFormat format = source.format();
        const unsigned source_channels = std::max<unsigned>(1, format.channels);
        const std::size_t frames =
            source.render(std::span(rendered_).first(ChunkFrames * source_channels));
        if (const std::optional<std::uint16_t> passed = source.take_marker())
            marker = passed;
        if (frames == 0) {
            source_ended_ = true;
            return;
        }
        // Frames without a rate cannot be timed, so they are not played.
        if (format.sample_rate_hz == 0)
            return;
        map_channels(std::span(rendered_).first(frames * source_channels), source_channels, staged_,
                     channels_);
        staged_begin_ = 0;
        staged_frames_ = frames;
        staged_rate_hz_ = format.sample_rate_hz;
    }

    void convert_staged() {
        if (staged_rate_hz_ != resampler_rate_hz_) {
            resampler_rate_hz_ = staged_rate_hz_;
            if (staged_rate_hz_ != rate_hz_) {
                resampler_ = pool_.acquire(staged_rate_hz_);
                if (resampler_ == nullptr) {
                    resampler_rate_hz_ = 0;
                    staged_frames_ = 0;
                    return;
                }
            }
        }
        const std::span<const std::int16_t> input =
            std::span(staged_).subspan(staged_begin_ * channels_, staged_frames_ * channels_);
        const std::span<std::int16_t> room = fifo_.room(ConvertFrames);
        host::ResampleResult result;
        if (resampler_ == nullptr) {
            const std::size_t frames = std::min(staged_frames_, room.size() / channels_);
            std::copy_n(input.begin(), frames * channels_, room.begin());
            result = {frames, frames};
        } else {
            result = resampler_->process(input, room);
        }
        fifo_.commit(result.output_frames);
        staged_begin_ += result.input_frames_used;
        staged_frames_ -= result.input_frames_used;
        // A resampler that neither takes nor gives would hold the thread here for ever.
        if (result.input_frames_used == 0 && result.output_frames == 0 && !room.empty())
            staged_frames_ = 0;
    }

    void release_resampler() {
        if (resampler_ != nullptr)
            pool_.release(resampler_);
        resampler_ = nullptr;
        resampler_rate_hz_ = 0;
    }

    std::size_t room_frames() {
        const std::size_t available = std::min(pcm_.available_frames(), buffer_frames_);
        const auto now = SteadyClock::now();
        if (available < buffer_frames_)
            pacer_.follow_device(buffer_frames_ - available, now);
        const std::size_t queued = std::min(pacer_.pending(now), buffer_frames_);
        return std::min(available, buffer_frames_ - queued);
    }

    // A device that reports a delay knows best; the clock stands in for one that does not.
    std::size_t unheard_frames() {
        const std::size_t delay = pcm_.delay_frames();
        return delay > 0 ? delay : pacer_.pending(SteadyClock::now());
    }

    host::PcmOutput &pcm_;
    std::uint32_t rate_hz_;
    unsigned channels_;
    std::size_t period_frames_;
    std::size_t buffer_frames_;
    std::size_t history_frames_;

    std::vector<std::int16_t> rendered_;
    std::vector<std::int16_t> staged_; // source frames in the device's channels
    std::size_t staged_begin_ = 0;
    std::size_t staged_frames_ = 0;
    std::uint32_t staged_rate_hz_ = 0;

    FrameFifo fifo_;
    History history_;
    Pacer pacer_;
    ResamplerPool pool_;
    host::Resampler *resampler_ = nullptr; // null while frames pass at the device's rate
    std::uint32_t resampler_rate_hz_ = 0;  // 0 before the first frames of a sound
    bool flushing_ = false;
    bool source_ended_ = false;
    bool drained_ = false;
    bool written_since_drop_ = false;
};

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
    stream_ = std::make_unique<Stream>(*pcm_, make_resampler_, pcm_->config());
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
            lock.lock();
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
        const Stream::Step step = stream_->write_or_wait();
        lock.lock();

        if (step.next == Stream::Next::Ended) {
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
        } else if (step.next == Stream::Next::Wait) {
            wake_.wait_for(lock, step.wait, changed);
        }
    }
}

} // namespace voice
