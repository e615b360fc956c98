// The sound device as the audio engine sees it: a PCM stream of interleaved signed 16-bit
// frames with a ring buffer of its own. ALSA stands behind it on Linux; tests use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

struct PcmConfig {
    std::uint32_t sample_rate_hz = 0;
    unsigned channels = 0;
    std::size_t period_frames = 0;
    std::size_t buffer_frames = 0;
    bool operator==(const PcmConfig &) const = default;
};

class PcmOutput {
public:
    virtual ~PcmOutput() = default;
    // Called first on the thread that writes from then on. On Linux it keeps signals off that
    // thread, so that their handlers run on the key loop's thread only.
    virtual void enter_writing_thread() {}
    // False when no device can be opened; nothing is reported anywhere else.
    virtual bool open() = 0;
    // The last open() gave up on a device that did not answer in time: it is not plainly
    // absent, and a later open() may find it.
    virtual bool open_timed_out() const { return false; }
    virtual void close() = 0;
    // What the device took; valid while open.
    virtual PcmConfig config() const = 0;
    // Queues interleaved frames and starts the stream if it was not running. Does not wait
    // for room beyond what available_frames() reported. Recovers from an underrun or a
    // suspend by itself a few times; past that the device has failed. Returns the frames
    // queued.
    virtual std::size_t write(std::span<const std::int16_t> samples) = 0;
    // As write(), for the silence that keeps the stream running between sounds: a device that
    // runs dry on it has lost no sound, so that underrun is no sign of a failing device.
    virtual std::size_t write_silence(std::span<const std::int16_t> samples) {
        return write(samples);
    }
    // Frames that can be queued now without blocking.
    virtual std::size_t available_frames() = 0;
    // Frames queued or on their way to the speaker that have not been heard yet.
    virtual std::size_t delay_frames() = 0;
    // Takes back up to `frames` of the newest frames queued and not yet played, so that
    // what is written next plays in their place. Returns how many it took back; 0 where the
    // device cannot.
    virtual std::size_t take_back(std::size_t) { return 0; }
    // Whether take_back() can take anything back at all.
    virtual bool takes_back() const { return false; }
    // Whether the device keeps waking the process while its stream is stopped (a sound
    // server's client library that polls its server): such a device is closed while idle.
    virtual bool wakes_while_stopped() const { return false; }
    // Throws away everything queued and stops the stream, so that a sound server may let its
    // sink sleep; the next write starts the stream afresh.
    virtual void drop() = 0;
    // As drop(), saying how many of the frames thrown away were not heard yet.
    virtual std::size_t drop_unheard() {
        const std::size_t unheard = delay_frames();
        drop();
        return unheard;
    }
    // The device failed past recovering in place: only close() and open() may bring it back.
    virtual bool failed() const { return false; }
};

} // namespace host
