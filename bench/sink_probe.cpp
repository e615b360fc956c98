/*
 * Records how loud the frames a sink plays are and answers questions about when sound was heard.
 * PipeWire's real-time thread runs on_capture and on_busy: the first appends stamped cycles to a
 * deque, the second writes silence and, on request, a click. The bench's own thread reads the
 * deque under the mutex that the callbacks take to write. Streams are made and destroyed under the
 * thread loop's lock, and without a connection turning them on or off does nothing.
 */
#include "sink_probe.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

namespace {

constexpr unsigned Channels = 2;
constexpr float LoudLevel = 0.1f;
// A square wave's edge through a resampler dips below the loud level for a frame or two;
// shorter stretches than this are not counted as sound lost.
constexpr std::size_t ShortestQuietFrames = 8;
// Well above LoudLevel, so that the captured click is found by the same test as any other sound.
constexpr float ClickLevel = 0.9f;

struct Cycle {
    std::int64_t time_ns = 0; // when the sink took the cycle's first frame
    std::vector<float> level; // per frame, the largest magnitude of its channels
};

// Multiplies before dividing so that less than a nanosecond is lost: 1024 frames give 21,333,333
// ns. Callers convert a whole frame index each time instead of adding up rounded steps, so the
// error does not grow along a cycle.
std::int64_t frame_ns(std::size_t frames) {
    return static_cast<std::int64_t>(frames) * 1'000'000'000 / SinkProbe::RateHz;
}

// The pod is built inside the builder's buffer, so the pointer is good only as long as that
// buffer. As the one format offered, it fixes what the callbacks rely on: interleaved floats, two
// channels, and the rate that frame_ns divides by.
const spa_pod *audio_format(spa_pod_builder &builder) {
    spa_audio_info_raw info;
    std::memset(&info, 0, sizeof info);
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = SinkProbe::RateHz;
    info.channels = Channels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
}

} // namespace

struct SinkProbe::Impl {
    std::string sink;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_stream *capture = nullptr;
    pw_stream *busy = nullptr;
    // The stream's listener list links to these hooks and events by address, so they live here and
    // not in make_stream's frame.
    spa_hook capture_hook{};
    spa_hook busy_hook{};
    pw_stream_events capture_events{};
    pw_stream_events busy_events{};

    // Guards cycles and click_time_ns, which the real-time callbacks write and the bench's thread
    // reads. The loop's lock does not cover them.
    mutable std::mutex mutex;
    std::deque<Cycle> cycles;
    // Set by click() and taken by on_busy without the mutex, so a cycle with no click to write
    // does not wait for a reader.
    std::atomic<bool> click_wanted{false};
    std::optional<std::int64_t> click_time_ns;

    // Zeroed first, so the time is 0 if the stream has none to give.
    static std::int64_t cycle_time(pw_stream *stream) {
        pw_time time;
        std::memset(&time, 0, sizeof time);
        pw_stream_get_time_n(stream, &time, sizeof time);
        return time.now;
    }

    // The monitor hands over, in the sink's own cycle, exactly the frames the sink took.
    static void on_capture(void *data) {
        auto &self = *static_cast<Impl *>(data);
        pw_buffer *buffer = pw_stream_dequeue_buffer(self.capture);
        if (buffer == nullptr)
            return;
        // The samples are interleaved, so the first plane holds both channels.
        spa_data &plane = buffer->buffer->datas[0];
        Cycle cycle;
        cycle.time_ns = cycle_time(self.capture);
        if (plane.data != nullptr && plane.chunk != nullptr) {
            // Offset and size come from the other side of the buffer, so both are clamped to the
            // mapped memory. With maxsize 16384 and offset 20000 the offset becomes 16384 and the
            // size 0, and nothing is read.
            const std::uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
            const std::uint32_t size = std::min(plane.chunk->size, plane.maxsize - offset);
            const auto *samples = reinterpret_cast<const float *>(
                static_cast<const std::uint8_t *>(plane.data) + offset);
            // A frame is 8 bytes, so 8192 bytes make 1024 frames; a trailing part of a frame is
            // dropped.
            const std::size_t frames = size / (sizeof(float) * Channels);
            const bool empty =
                (plane.chunk->flags & static_cast<std::int32_t>(SPA_CHUNK_FLAG_EMPTY)) != 0;
            // Frames of a chunk flagged empty keep level 0 and are still counted, so silence takes
            // up its time in the record.
            cycle.level.resize(frames, 0.0f);
            for (std::size_t f = 0; !empty && f < frames; ++f)
                cycle.level[f] = std::max(std::fabs(samples[f * Channels]),
                                          std::fabs(samples[f * Channels + 1]));
        }
        // The levels are copied out by now, so the buffer goes back before the wait for the mutex.
        pw_stream_queue_buffer(self.capture, buffer);
        std::lock_guard lock(self.mutex);
        self.cycles.push_back(std::move(cycle));
    }

    static void on_busy(void *data) {
        auto &self = *static_cast<Impl *>(data);
        pw_buffer *buffer = pw_stream_dequeue_buffer(self.busy);
        if (buffer == nullptr)
            return;
        spa_data &plane = buffer->buffer->datas[0];
        if (plane.data == nullptr) {
            pw_stream_queue_buffer(self.busy, buffer);
            return;
        }
        const std::size_t stride = sizeof(float) * Channels;
        std::size_t frames = plane.maxsize / stride;
        // A request of 0 means no preference, and the whole buffer is filled.
        if (buffer->requested != 0)
            frames = std::min<std::size_t>(frames, buffer->requested);
        auto *samples = static_cast<float *>(plane.data);
        std::fill_n(samples, frames * Channels, 0.0f);
        // The frame count is tested first, so a cycle without room leaves the request for the next
        // one. The exchange clears it in the same step, so one call of click() gives one loud
        // frame.
        if (frames > 0 && self.click_wanted.exchange(false)) {
            samples[0] = samples[1] = ClickLevel;
            std::lock_guard lock(self.mutex);
            self.click_time_ns = cycle_time(self.busy);
        }
        plane.chunk->offset = 0;
        plane.chunk->stride = static_cast<std::int32_t>(stride);
        plane.chunk->size = static_cast<std::uint32_t>(frames * stride);
        pw_stream_queue_buffer(self.busy, buffer);
    }

    // Returns a connected stream or null, leaving nothing behind to destroy on failure. The caller
    // must hold the loop's lock. pw_stream_new takes over the properties, so they are not freed
    // here.
    pw_stream *make_stream(bool capturing) {
        pw_properties *props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, capturing ? "Capture" : "Playback",
            PW_KEY_TARGET_OBJECT, sink.c_str(), PW_KEY_NODE_NAME,
            capturing ? "sonikeys-bench-ear" : "sonikeys-bench-busy", nullptr);
        if (capturing) {
            // Makes an input stream attach to the target sink's monitor; without it the capture
            // would look for a source.
            pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
            pw_properties_set(props, PW_KEY_NODE_PASSIVE, "true");
            pw_properties_set(props, PW_KEY_NODE_LATENCY, "2048/48000");
        } else {
            pw_properties_set(props, PW_KEY_NODE_LATENCY, "1024/48000");
        }
        pw_stream *stream = pw_stream_new(core, capturing ? "bench ear" : "bench busy", props);
        if (stream == nullptr)
            return nullptr;
        pw_stream_events &events = capturing ? capture_events : busy_events;
        events = {};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.process = capturing ? on_capture : on_busy;
        spa_hook &hook = capturing ? capture_hook : busy_hook;
        hook = {};
        pw_stream_add_listener(stream, &hook, &events, this);
        std::uint8_t pod_bytes[1024];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, pod_bytes, sizeof pod_bytes);
        const spa_pod *params[1] = {audio_format(builder)};
        // RT_PROCESS runs the process callback on the data thread, hence the mutex; MAP_BUFFERS is
        // what lets the callbacks use the planes' data as plain memory.
        const auto flags = static_cast<pw_stream_flags>(
            PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        if (pw_stream_connect(stream, capturing ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
                              PW_ID_ANY, flags, params, 1) < 0) {
            pw_stream_destroy(stream);
            return nullptr;
        }
        return stream;
    }

    // Repeating a state changes nothing. If make_stream fails the pointer stays null, so the next
    // call with on set tries again.
    void set(pw_stream *&stream, bool capturing, bool on) {
        pw_thread_loop_lock(loop);
        if (on && stream == nullptr)
            stream = make_stream(capturing);
        if (!on && stream != nullptr) {
            pw_stream_destroy(stream);
            stream = nullptr;
        }
        pw_thread_loop_unlock(loop);
    }

    // Calls what(level, time) for each frame heard from t0_ns on until it returns false.
    template <typename Visit> void each_frame(std::int64_t t0_ns, Visit &&what) const {
        // The caller holds the mutex. A cycle ending at or before t0_ns is skipped whole: one
        // stamped 0 with 1024 frames ends at 21,333,333 and is passed over for that t0_ns. In a
        // cycle that straddles t0_ns the earlier frames are skipped one by one.
        for (const Cycle &cycle : cycles) {
            if (cycle.time_ns + frame_ns(cycle.level.size()) <= t0_ns)
                continue;
            for (std::size_t f = 0; f < cycle.level.size(); ++f) {
                const std::int64_t t = cycle.time_ns + frame_ns(f);
                if (t >= t0_ns && !what(cycle.level[f], t))
                    return;
            }
        }
    }
};

// Each early return leaves core null, which is what connected() tests. The loop's thread runs
// before the connection is made, so from then on the lock is needed.
SinkProbe::SinkProbe(std::string sink_name) : impl_(std::make_unique<Impl>()) {
    pw_init(nullptr, nullptr);
    impl_->sink = std::move(sink_name);
    impl_->loop = pw_thread_loop_new("bench-probe", nullptr);
    if (impl_->loop == nullptr)
        return;
    impl_->context = pw_context_new(pw_thread_loop_get_loop(impl_->loop), nullptr, 0);
    if (impl_->context == nullptr || pw_thread_loop_start(impl_->loop) < 0)
        return;
    pw_thread_loop_lock(impl_->loop);
    impl_->core = pw_context_connect(impl_->context, nullptr, 0);
    pw_thread_loop_unlock(impl_->loop);
}

SinkProbe::~SinkProbe() {
    if (impl_->loop != nullptr) {
        // Streams belong to the core, so they go first, while the loop still runs and can be
        // locked. Once it is stopped no other thread uses the core or context, and they are taken
        // down in the reverse of the order they were made.
        listen(false);
        play_busy(false);
        pw_thread_loop_stop(impl_->loop);
        if (impl_->core != nullptr)
            pw_core_disconnect(impl_->core);
        if (impl_->context != nullptr)
            pw_context_destroy(impl_->context);
        pw_thread_loop_destroy(impl_->loop);
    }
    pw_deinit();
}

bool SinkProbe::connected() const {
    return impl_->core != nullptr;
}

void SinkProbe::listen(bool on) {
    if (connected())
        impl_->set(impl_->capture, true, on);
}

void SinkProbe::play_busy(bool on) {
    if (connected())
        impl_->set(impl_->busy, false, on);
}

std::optional<std::int64_t> SinkProbe::click() {
    {
        // Cleared before the request is raised; the other way round could wipe out the time
        // on_busy had just stored.
        std::lock_guard lock(impl_->mutex);
        impl_->click_time_ns.reset();
    }
    impl_->click_wanted = true;
    // Waits about a second, some 47 cycles of 1024 frames. Without a busy stream nobody takes the
    // request, so it is withdrawn and the result is nullopt.
    for (int tries = 0; tries < 1000; ++tries) {
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->click_time_ns)
                return impl_->click_time_ns;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl_->click_wanted = false;
    return std::nullopt;
}

std::optional<std::int64_t> SinkProbe::first_loud(std::int64_t t0_ns) const {
    std::lock_guard lock(impl_->mutex);
    std::optional<std::int64_t> found;
    impl_->each_frame(t0_ns, [&](float level, std::int64_t t) {
        // A level equal to LoudLevel counts as loud, here and in the other searches.
        if (level < LoudLevel)
            return true;
        found = t;
        return false;
    });
    return found;
}

std::optional<std::int64_t> SinkProbe::last_heard() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->cycles.empty())
        return std::nullopt;
    const Cycle &last = impl_->cycles.back();
    // This is the end of the newest cycle, one frame past its last: a cycle stamped 1,000,000,000
    // with 1024 frames gives 1,021,333,333.
    return last.time_ns + frame_ns(last.level.size());
}

std::optional<std::int64_t> SinkProbe::last_loud() const {
    std::lock_guard lock(impl_->mutex);
    // Searches from the newest frame back, so it stops early when sound is recent.
    for (auto cycle = impl_->cycles.rbegin(); cycle != impl_->cycles.rend(); ++cycle)
        for (std::size_t f = cycle->level.size(); f-- > 0;)
            if (cycle->level[f] >= LoudLevel)
                return cycle->time_ns + frame_ns(f);
    return std::nullopt;
}

// Counts frames from from_ns up to but not including to_ns. Runs of 5 and 480 quiet frames give
// 10.0 ms: the 5 are dropped as too short. The run lives outside the visitor, so it carries on
// across cycle boundaries.
double SinkProbe::quiet_ms(std::int64_t from_ns, std::int64_t to_ns) const {
    std::lock_guard lock(impl_->mutex);
    std::size_t quiet_frames = 0;
    std::size_t run = 0;
    impl_->each_frame(from_ns, [&](float level, std::int64_t t) {
        if (t >= to_ns)
            return false;
        if (level < LoudLevel) {
            ++run;
            return true;
        }
        if (run >= ShortestQuietFrames)
            quiet_frames += run;
        run = 0;
        return true;
    });
    // A stretch still open at the end has no loud frame to close it, so it is added here.
    if (run >= ShortestQuietFrames)
        quiet_frames += run;
    return static_cast<double>(frame_ns(quiet_frames)) / 1e6;
}

std::size_t SinkProbe::quantum_frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cycles.empty() ? 0 : impl_->cycles.back().level.size();
}

// The only place that shortens the deque. Capture goes on, so cycles arriving afterwards are
// recorded as before.
void SinkProbe::forget() {
    std::lock_guard lock(impl_->mutex);
    impl_->cycles.clear();
}

} // namespace bench
