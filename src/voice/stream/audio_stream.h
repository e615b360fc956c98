// The audio thread's side of the audio engine: turns a frame source's frames into device
// frames (channels, rate) and feeds the PCM. Only the audio thread touches it: no locks here.
#pragma once

#include "host/pcm_output.h"
#include "host/resampler.h"
#include "voice/frame_source.h"
#include "voice/resampler_pool.h"
#include "voice/stream/device_life.h"
#include "voice/stream/envelope.h"
#include "voice/stream/frame_fifo.h"
#include "voice/stream/frame_history.h"
#include "voice/stream/pacer.h"
#include "voice/stream/reopen_backoff.h"
#include "voice/stream/silence_levels.h"
#include "voice/stream/stream_clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace voice {

// The device is the stream's too: it closes it when it fails (a write that keeps failing, a
// device that consumes nothing for a second) and opens it again with a back-off, and the
// sound under way goes on from where the device stopped.
class AudioStream {
public:
    enum class Next { Wrote, Wait, Ended, Failed };
    struct Step {
        Next next = Next::Wrote;
        std::chrono::nanoseconds wait{0};
    };
    enum class Reopen { AtOnce, WhenDue, IfResting };

    // On a device already open with config; grace: how long the stream keeps running after a
    // sound (see keep_alive()). Every reading of the time and every sleep go through clock.
    AudioStream(host::PcmOutput &pcm, host::ResamplerFactory factory, const host::PcmConfig &config,
                std::chrono::milliseconds grace, StreamClock &clock);

    // Forgets the sound under way. The device keeps running (stopping it would cost the next
    // sound a restart of the stream); what it holds is taken back where it can be, and what
    // would have been heard next fades out over a few milliseconds, mixed into the next
    // sound's first frames or written alone by write_fade_out(). Where the device cannot give
    // frames back, what it holds plays out first and the fade follows it.
    void restart();
    // Forgets the sound under way that no other follows: what the device holds plays out, then
    // what would have come next fades out, so that nothing is cut.
    void stop();
    // Writes the fade of a sound that no other follows.
    void write_fade_out();
    // Brings at least a period into the FIFO unless the sound has ended. Reads the source, so
    // the engine's lock is held. Returns the value of a marker passed on the way.
    std::optional<std::uint16_t> fill(FrameSource &source);
    // Writes what the device has room for, or says how long to wait for room or, once all is
    // written, for the last frame to be heard. A device that fails is closed and tried again
    // while the sound waits for it; Failed: it stayed failed for two seconds, and the sound
    // under way has been forgotten.
    Step write_or_wait();
    // Lets what the device holds play, then fades out the frames that follow; continuing
    // fades in from the frame after the fade, so that nothing is lost or repeated.
    void pause();
    // Does the work that waits for an idle moment: clearing and making resamplers.
    void tidy();
    // Makes a resampler for rates below the device's before any sound asks: they all share
    // one filter, whose making would otherwise fall on the first key, and this one plays the
    // first sound of each such rate while that rate's own is made between sounds.
    void prepare();
    // Between sounds: for the grace period after the last one, silence keeps the stream
    // running, so that a key in a row finds it live (waking a stream on a sound server costs
    // the next key tens of milliseconds). Then the stream stops and the device and the
    // server may sleep; a device that wakes the process while stopped is closed (from
    // start-up too) until the next sound. Returns how long to wait before calling again;
    // nullopt once stopped.
    std::optional<std::chrono::nanoseconds> keep_alive();

    bool device_open() const { return device_ == DeviceState::Open; }
    // When the device last opened; the epoch for one open since the stream was made.
    StreamClock::time_point opened_at() const { return opened_at_; }
    // The device did not open when the stream was made: it is tried again as one that failed.
    void start_without_device();
    // Opens the device again if it is closed (WhenDue leaves one closed to rest, IfResting
    // one that failed); while it stays closed, how long until the back-off allows the next try.
    std::optional<std::chrono::nanoseconds> reopen_device(Reopen when);

private:
    void configure(const host::PcmConfig &config);
    void render_chunk(FrameSource &source, std::optional<std::uint16_t> &marker);
    void convert_staged(std::size_t wanted_frames);
    host::ResampleResult convert(std::span<const std::int16_t> input, std::span<std::int16_t> room);
    void release_resampler();
    std::size_t room_frames(StreamClock::time_point now);
    std::size_t unheard_frames(StreamClock::time_point now);
    // Of the frames not heard yet, those of the sound, not of the silence after it.
    std::size_t unheard_sound_frames(StreamClock::time_point now);
    // Tops the device up with silence, as much as it needs; returns how long it can play on
    // what it holds before it needs looking at again.
    std::chrono::nanoseconds write_silence(StreamClock::time_point now);
    // Asks the device for what it has not played yet; the sound's share goes back to the FIFO.
    // Returns the frames of the sound it gave back.
    std::size_t take_back_queued();
    std::size_t or_paced(std::size_t delay, StreamClock::time_point now);
    bool stalled(StreamClock::time_point now) const;
    // Where the device cannot take silence back and a tail has waited for a second behind the
    // few frames written after it: more from now on. False when that was tried already.
    bool keep_more_silence(StreamClock::time_point now);
    // The device failed under a sound: it is closed, and the sound waits for it (see
    // wait_for_device()).
    Step fail_device(StreamClock::time_point now);
    // While the device is closed under a sound: tried again with the back-off, and the sound
    // goes on from where the device stopped; one that stays failed too long ends it.
    Step wait_for_device(StreamClock::time_point now);
    Step end_failed_sound();
    // Carries out what the device's life says to do on event; whether the device is open.
    bool on_device(DeviceEvent event, StreamClock::time_point now);
    // A device just opened may have taken another format than before.
    void take_config();
    // Drops what the device holds and puts what it had not played back in front; how much.
    std::size_t take_back_unheard(StreamClock::time_point now);
    void forget_sound();
    // Writes the next frames faded out, once the device has room for them.
    void fade_out_next(StreamClock::time_point now);
    bool wait_for_room(std::size_t frames, StreamClock::time_point since);
    // The next frames to write, with what is left of a fade-out mixed in.
    std::span<const std::int16_t> mixed_front(std::size_t frames, std::size_t writable);
    void begin_fade_in(StreamClock::time_point now);

    host::PcmOutput &pcm_;
    host::ResamplerFactory factory_;
    StreamClock &clock_;
    host::PcmConfig config_;
    std::uint32_t rate_hz_ = 0;
    unsigned channels_ = 1;
    std::size_t period_frames_ = 1;
    // While a sound plays, the device is looked at again once half its ring is free: a wake-up
    // every half ring instead of every period, with half a ring still queued.
    std::size_t write_frames_ = 1;
    std::size_t buffer_frames_ = 1;
    std::size_t silence_step_frames_ = 1; // see write_silence()
    std::size_t history_frames_ = 0;

    std::vector<std::int16_t> rendered_;
    std::vector<std::int16_t> staged_; // source frames in the device's channels
    std::size_t staged_begin_ = 0;
    std::size_t staged_frames_ = 0;
    double staged_rate_hz_ = 0; // exact, as the source's blocks give it

    FrameFifo fifo_;
    History history_;
    Pacer pacer_;
    ResamplerPool pool_;
    host::Resampler *resampler_ = nullptr; // null while frames pass at the device's rate
    double resampler_rate_hz_ = 0;         // 0 before the first frames of a sound
    bool flushing_ = false;
    bool source_ended_ = false;
    // The source has no frame yet but goes on (a streamed file still being read); how many
    // looks it has had since it last gave frames.
    bool starved_ = false;
    unsigned starved_looks_ = 0;
    bool drained_ = false;
    bool written_since_drop_ = false; // the device runs

    std::chrono::milliseconds grace_;
    StreamClock::time_point idle_at_{};
    std::vector<std::int16_t> silence_;
    std::size_t silence_since_sound_ = 0; // frames of silence written since the last of a sound
    // Where silence cannot be taken back: the silence alone left queued at the last look, and
    // how much silence the device needs queued (see write_silence()).
    std::size_t parked_frames_ = 0;
    Silence silence_kind_ = Silence::Short;
    bool ring_comes_back_ = true; // a ring of silence is all taken back (see write_silence())

    Envelope envelope_;
    std::size_t ramp_frames_ = 1;
    std::vector<std::int16_t> mixed_;
    bool fade_in_ = false; // continuing after a pause
    bool reports_delay_ = false;

    DeviceState device_ = DeviceState::Open;
    StreamClock::time_point opened_at_{};
    ReopenBackoff backoff_;
    bool wrote_this_sound_ = false;
    std::optional<StreamClock::time_point> failing_since_; // the sound waits for the device
    StreamClock::time_point last_fault_{};
    // When the device last took frames or played some; a device that does neither for long
    // has failed.
    StreamClock::time_point last_progress_{};
    std::size_t last_available_ = 0;
    std::size_t last_unheard_ = 0;
};

} // namespace voice
