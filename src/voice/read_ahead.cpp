#include "voice/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace voice {

namespace {

// The first frames come in a small read, so that a key's sound starts at once; then larger
// reads, fewer wake-ups.
constexpr std::size_t FirstReadFrames = 1024;
constexpr std::size_t ReadSamples = 16384;
constexpr auto LongestJoin = std::chrono::milliseconds(300);
// A sound's first frame waits until this much is decoded (or the file ends), so that a
// decoding thread the scheduler lets run late on a loaded machine is a later start, never a
// gap inside the sound.
constexpr double LeadSeconds = 0.1;

// Frame i of frames fading towards silence, never at full gain and never at none.
void fade_out(std::span<std::int16_t> samples, std::size_t channels) {
    const std::size_t frames = samples.size() / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        const double gain = static_cast<double>(frames - f) / static_cast<double>(frames + 1);
        for (std::size_t c = 0; c < channels; ++c) {
            std::int16_t &sample = samples[f * channels + c];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

} // namespace

// Under mutex: everything but reader, which the decoding thread alone uses. The caller's
// side (start, stop, take) only moves frames and requests; the thread opens and decodes with
// the lock let go, and publishes a block only while the sound it decoded is still current.
struct ReadAhead::Shared {
    std::unique_ptr<host::SoundFileReader> reader;
    std::size_t ring_samples = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable left;
    std::uint64_t generation = 0; // counts starts and stops
    std::unique_ptr<host::ReadableFile> request;
    bool quit = false;
    bool thread_done = false;
    bool thread_waits_for_room = false;

    bool active = false; // a sound was started and not stopped
    bool done = false;   // its decoding has ended: every frame is in the ring
    bool led = false;    // its lead was decoded, and its frames are handed out
    bool failed = false;
    std::optional<host::SoundFileFormat> format;
    std::vector<std::int16_t> ring;
    std::size_t ring_begin = 0; // in samples
    std::size_t ring_count = 0;
    std::size_t needed_samples = 0; // room the thread waits for

    void reset(std::uint64_t next_generation) {
        generation = next_generation;
        done = failed = led = false;
        format.reset();
        ring_begin = ring_count = 0;
    }
    std::size_t room() const { return ring.size() - ring_count; }
    void push(std::span<const std::int16_t> samples) {
        for (const std::int16_t sample : samples)
            ring[(ring_begin + ring_count++) % ring.size()] = sample;
    }
};

ReadAhead::ReadAhead(std::unique_ptr<host::SoundFileReader> reader, std::size_t ring_samples)
    : shared_(std::make_shared<Shared>()) {
    shared_->reader = std::move(reader);
    shared_->ring_samples = ring_samples;
    std::thread([shared = shared_] { run(*shared); }).detach();
}

ReadAhead::~ReadAhead() {
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->request.reset();
    shared_->wake.notify_all();
    // The thread holds its own share of the state: one that a file holds in a read is left
    // to end by itself.
    shared_->left.wait_for(lock, LongestJoin, [this] { return shared_->thread_done; });
}

void ReadAhead::start(std::unique_ptr<host::ReadableFile> file) {
    std::lock_guard lock(shared_->mutex);
    shared_->reset(shared_->generation + 1);
    shared_->request = std::move(file);
    shared_->active = true;
    shared_->wake.notify_all();
}

void ReadAhead::stop() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->active)
        return;
    shared_->reset(shared_->generation + 1);
    shared_->request.reset();
    shared_->active = false;
    shared_->wake.notify_all();
}

std::optional<host::SoundFileFormat> ReadAhead::format() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->format;
}

std::size_t ReadAhead::take(std::span<std::int16_t> out) {
    std::lock_guard lock(shared_->mutex);
    Shared &s = *shared_;
    if (!s.format || s.ring.empty())
        return 0;
    const std::size_t channels = s.format->channels;
    if (!s.led) {
        const auto lead =
            static_cast<std::size_t>(s.format->sample_rate_hz * LeadSeconds) * channels;
        if (!s.done && s.ring_count < std::min(lead, s.ring.size() / 2))
            return 0;
        s.led = true;
    }
    const std::size_t frames = std::min(out.size(), s.ring_count) / channels;
    for (std::size_t i = 0; i < frames * channels; ++i)
        out[i] = s.ring[(s.ring_begin + i) % s.ring.size()];
    s.ring_begin = (s.ring_begin + frames * channels) % s.ring.size();
    s.ring_count -= frames * channels;
    if (s.thread_waits_for_room && s.room() >= s.needed_samples)
        s.wake.notify_all();
    return frames;
}

bool ReadAhead::waiting() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->active && !(shared_->done && shared_->ring_count == 0);
}

bool ReadAhead::failed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->active && shared_->failed;
}

void ReadAhead::run(Shared &s) {
    std::unique_lock lock(s.mutex);
    std::uint64_t seen = 0; // the generation of a new ReadAhead, whatever came since
    std::unique_ptr<host::SoundFile> sound;
    std::vector<std::int16_t> decoded;
    std::vector<std::int16_t> held; // the last frames decoded, kept back to fade at a fault
    std::size_t channels = 1;
    std::size_t ramp_frames = 1;
    std::size_t read_frames = FirstReadFrames;
    std::size_t published = 0;
    const auto current = [&] { return !s.quit && s.generation == seen; };

    while (!s.quit) {
        if (s.generation != seen) {
            seen = s.generation;
            std::unique_ptr<host::ReadableFile> file = std::move(s.request);
            lock.unlock();
            sound.reset();
            if (file != nullptr)
                sound = s.reader->open(std::move(file));
            lock.lock();
            if (!current() || !s.active)
                continue;
            if (sound == nullptr) {
                s.done = s.failed = true;
                continue;
            }
            const host::SoundFileFormat format = sound->format();
            channels = format.channels;
            const std::size_t most_frames = std::max<std::size_t>(1, ReadSamples / channels);
            read_frames = std::min(FirstReadFrames, most_frames);
            ramp_frames = std::clamp<std::size_t>(
                static_cast<std::size_t>(std::lround(format.sample_rate_hz * StreamCutFadeSeconds)),
                1, most_frames);
            const std::size_t ring_frames =
                std::max(s.ring_samples / channels, 4 * (most_frames + ramp_frames));
            s.ring.assign(ring_frames * channels, 0);
            s.format = format;
            held.clear();
            published = 0;
            continue;
        }
        if (sound == nullptr || s.done) {
            s.wake.wait(lock);
            continue;
        }
        // Room for what is kept back and a whole read, so that a read is never cut.
        s.needed_samples = (read_frames + ramp_frames) * channels;
        if (s.room() < s.needed_samples) {
            s.thread_waits_for_room = true;
            s.wake.wait(lock);
            s.thread_waits_for_room = false;
            continue;
        }
        const std::size_t asked = read_frames;
        lock.unlock();
        decoded.resize(held.size() + asked * channels);
        std::copy(held.begin(), held.end(), decoded.begin());
        const std::size_t got =
            sound->read(std::span(decoded).subspan(held.size(), asked * channels));
        decoded.resize(held.size() + got * channels);
        const bool ended = got < asked;
        const std::size_t keep = ended ? 0 : std::min(decoded.size(), ramp_frames * channels);
        if (ended && sound->faulted()) {
            const std::size_t fade = std::min(decoded.size(), ramp_frames * channels);
            fade_out(std::span(decoded).last(fade), channels);
        }
        held.assign(decoded.end() - static_cast<std::ptrdiff_t>(keep), decoded.end());
        lock.lock();
        if (!current())
            continue;
        s.push(std::span(decoded).first(decoded.size() - keep));
        published += decoded.size() - keep;
        read_frames = std::max<std::size_t>(1, ReadSamples / channels);
        if (ended) {
            s.done = true;
            s.failed = published == 0;
            lock.unlock();
            sound.reset();
            lock.lock();
        }
    }
    s.thread_done = true;
    s.left.notify_all();
}

} // namespace voice
