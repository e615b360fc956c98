// Opens an ALSA playback PCM on a thread of its own, so that the caller waits no longer than
// it chooses for a device that does not answer (a sound server that hangs); an open that
// returns late is kept for the caller's next try.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace host {

class TimedPcmOpen {
public:
    struct Result {
        snd_pcm_t *pcm = nullptr; // null when the open failed
        int error = 0;            // ALSA's error when it did
    };

    TimedPcmOpen() = default;
    // An open still under way is left to its thread, which closes what it opens.
    ~TimedPcmOpen();
    TimedPcmOpen(const TimedPcmOpen &) = delete;
    TimedPcmOpen &operator=(const TimedPcmOpen &) = delete;

    // nullopt when the open has not returned within wait; the next call waits for that same
    // open again, whatever device it names.
    std::optional<Result> open(const std::string &device_name, std::chrono::milliseconds wait);

    // What an open's thread shares with its caller.
    struct Pending;

private:
    std::shared_ptr<Pending> pending_;
};

} // namespace host
