// The core of the project's speakerless ALSA PCM types: a playback device that consumes frames
// at its rate, paced by the clock, and tells its owner what it was handed and what it played.
#pragma once

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <chrono>
#include <functional>
#include <memory>

namespace paced_pcm {

// Bounds of the hardware parameters a device offers.
struct Limits {
    unsigned min_channels = 1;
    unsigned max_channels = 2;
    unsigned min_rate = 8000;
    unsigned max_rate = 192000;
};

// One open device; a plugin type derives from it to keep or log what flows through.
class PacedPcm {
public:
    PacedPcm() = default;
    virtual ~PacedPcm();
    PacedPcm(const PacedPcm &) = delete;
    PacedPcm &operator=(const PacedPcm &) = delete;

    // A block of interleaved S16 frames handed over by the writer, in the order it wrote them.
    virtual void received(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                          snd_pcm_uframes_t size) = 0;
    // The clock has played the next `frames` of what was received.
    virtual void played(snd_pcm_uframes_t /*frames*/) {}
    // The device stopped or was prepared: what was received and not played is lost.
    virtual void discarded() {}
    // Fault hooks; by default the device never fails. Called first in a transfer: 0 to take
    // the frames, or the error to return instead (it may also block there).
    virtual snd_pcm_sframes_t before_transfer() { return 0; }
    // Called first when the position is read: 0, or the error that stops the stream.
    virtual snd_pcm_sframes_t before_pointer() { return 0; }
    // Called first in a prepare: 0, or the error the prepare fails with.
    virtual int before_prepare() { return 0; }
    // False while the device consumes nothing, as a stalled one does.
    virtual bool consuming() { return true; }

    // 0: frames are consumed as the clock plays them. Otherwise the device takes whole quanta
    // of this many frames once a quantum's time, as a sound server's cycle does, and only while
    // a whole quantum is queued: below that it waits for more and plays silence of its own.
    snd_pcm_uframes_t quantum = 0;

    snd_pcm_ioplug_t io{};
    int timer_fd = -1;
    snd_pcm_uframes_t transferred = 0;
    snd_pcm_uframes_t consumed = 0;
    bool running = false;
    std::chrono::steady_clock::time_point origin;
    snd_pcm_uframes_t consumed_at_origin = 0;
    snd_pcm_uframes_t cycles = 0; // quanta that fell due since origin
};

// Reads the settings of the device's configuration, skipping those every PCM may carry; `take`
// returns false for one it does not know. 0, or -EINVAL at the first unknown setting.
int read_settings(snd_config_t *conf,
                  const std::function<bool(const char *id, snd_config_t *)> &take);

// Makes `pcm` an ALSA PCM named `name` and stores it in *pcmp; ALSA owns it from then on, and it
// is destroyed on failure too.
int create(std::unique_ptr<PacedPcm> pcm, const char *device_name, const Limits &limits,
           snd_pcm_t **pcmp, const char *name, snd_pcm_stream_t stream, int mode);

} // namespace paced_pcm
