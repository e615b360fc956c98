#include "host/linux/alsa_pcm_output.h"

#include "base/printable_text.h"
#include "host/linux/pcm_kind.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace host {

namespace {

constexpr unsigned WantedRateHz = 48000;
constexpr unsigned WantedChannels = 2;
constexpr unsigned WantedPeriodUs = 5000;
// PipeWire's plugin runs its node at a quantum of the largest power of two within the period:
// 128 frames at 5 ms, 64 at this, which halves what a key waits for the graph's next cycle and
// its pipeline (4.6 against 2.8 ms from key to sink). Silence between sounds keeps to 5 ms
// steps all the same, so the audio thread wakes no more often; the plugin's own thread and
// the server run twice as many cycles while the stream runs.
constexpr unsigned WantedPipeWirePeriodUs = 2500;
constexpr unsigned WantedBufferUs = 20000;
// A real underrun now and then is recovered at once; a device that needs more than this in a
// second is failing, whatever snd_pcm_prepare says.
constexpr int RecoveriesPerSecond = 4;
// A stream that runs dry on the silence between sounds has lost nothing (a sound server's
// cycle that came before the board's next write); only one that keeps doing so is failing.
constexpr int SilenceUnderrunsPerSecond = 10;
constexpr int TriesPerWrite = 3;
// A device whose open has not returned by then counts as failing: the board goes on without
// it and tries again later, where that same open may have returned meanwhile.
constexpr auto OpenWait = std::chrono::seconds(1);

// What kind of PCM it is, from ALSA's dump of it where it is an I/O plugin.
PcmKind kind_of(snd_pcm_t *pcm) {
    if (snd_pcm_type(pcm) != SND_PCM_TYPE_IOPLUG)
        return pcm_kind(false, {});
    snd_output_t *out = nullptr;
    if (snd_output_buffer_open(&out) < 0)
        return pcm_kind(true, {});
    snd_pcm_dump(pcm, out);
    char *text = nullptr;
    const std::size_t length = snd_output_buffer_string(out, &text);
    const PcmKind kind = pcm_kind(true, std::string_view(text, length));
    snd_output_close(out);
    return kind;
}

// ALSA reports to stderr by default, which would land on the screen; a device that cannot
// be opened is told to the caller through the result alone.
void ignore_alsa_error(const char *, int, const char *, int, const char *, ...) {}

} // namespace

AlsaPcmOutput::AlsaPcmOutput(std::string device_name) : device_name_(std::move(device_name)) {}

AlsaPcmOutput::~AlsaPcmOutput() {
    close();
}

void AlsaPcmOutput::enter_writing_thread() {
    // Signals a fault raises on this thread (SIGSEGV and the like) are delivered here whatever
    // the mask; every other signal goes to the key loop's thread, which alone may end the run.
    sigset_t all{};
    sigfillset(&all);
    for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigdelset(&all, synchronous);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

bool AlsaPcmOutput::open() {
    if (pcm_ != nullptr)
        return true;
    snd_lib_error_set_handler(ignore_alsa_error);
    failed_ = false;
    recoveries_ = {};
    silence_underruns_ = {};
    silence_last_ = false;
    // Blocking mode: in non-blocking mode PipeWire's plugin busy-waits in its poll loop. The
    // engine writes no more than the device has room for, so a write does not wait.
    const std::optional<TimedPcmOpen::Result> opened = opener_.open(device_name_, OpenWait);
    open_timed_out_ = !opened;
    if (!opened) {
        open_error_ = -ETIMEDOUT;
        return false;
    }
    open_error_ = opened->error;
    pcm_ = opened->pcm;
    if (pcm_ == nullptr)
        return false;
    if (!configure()) {
        close();
        return false;
    }
    open_error_ = 0;
    return true;
}

std::string AlsaPcmOutput::open_failure() const {
    if (open_error_ == 0)
        return {};
    // AUDIODEV is the user's, and may hold anything; this line reaches their terminal.
    return "sonikeys: ALSA device \"" + base::printable_text(device_name_) +
           "\" did not open: " + snd_strerror(open_error_) + "\n";
}

bool AlsaPcmOutput::configure() {
    const PcmKind kind = kind_of(pcm_);
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate_hz = WantedRateHz;
    unsigned channels = WantedChannels;
    unsigned period_us = kind.pipewire ? WantedPipeWirePeriodUs : WantedPeriodUs;
    unsigned buffer_us = WantedBufferUs;
    if ((open_error_ = snd_pcm_hw_params_any(pcm_, hw)) < 0 ||
        (open_error_ = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (open_error_ = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16)) < 0 ||
        (open_error_ = snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels)) < 0 ||
        (open_error_ = snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate_hz, nullptr)) < 0)
        return false;
    // Devices that refuse such short times get the nearest they take.
    snd_pcm_hw_params_set_period_time_near(pcm_, hw, &period_us, nullptr);
    snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &buffer_us, nullptr);
    if ((open_error_ = snd_pcm_hw_params(pcm_, hw)) < 0)
        return false;
    snd_pcm_uframes_t period_frames = 0;
    snd_pcm_uframes_t buffer_frames = 0;
    snd_pcm_hw_params_get_period_size(hw, &period_frames, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer_frames);
    open_error_ = -EINVAL;
    if (rate_hz == 0 || channels == 0 || period_frames == 0 || buffer_frames == 0)
        return false;

    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // The first frames written start the stream: a new sound never waits for a fuller ring.
    if ((open_error_ = snd_pcm_sw_params_current(pcm_, sw)) < 0 ||
        (open_error_ = snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1)) < 0 ||
        (open_error_ = snd_pcm_sw_params_set_avail_min(pcm_, sw, period_frames)) < 0 ||
        (open_error_ = snd_pcm_sw_params(pcm_, sw)) < 0 ||
        (open_error_ = snd_pcm_prepare(pcm_)) < 0)
        return false;
    config_ = {rate_hz, channels, period_frames, buffer_frames};
    rewinds_ = kind.takes_back;
    wakes_stopped_ = kind.wakes_while_stopped;
    // A prepared stream is live on a sound server, which then wakes hundreds of times a second
    // and never lets the sink sleep; pipewire-alsa's goes quiet only once started and stopped.
    // Until the first sound nothing runs: the first write prepares the stream again. A device
    // that wakes while stopped is closed while idle instead, and opened for a sound: its
    // prepared stream waits for that sound's first write.
    if (!wakes_stopped_) {
        snd_pcm_start(pcm_);
        snd_pcm_drop(pcm_);
    }
    return true;
}

void AlsaPcmOutput::close() {
    if (pcm_ == nullptr)
        return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

std::size_t AlsaPcmOutput::write(std::span<const std::int16_t> samples) {
    const std::size_t done = write_frames(samples);
    silence_last_ = false;
    return done;
}

std::size_t AlsaPcmOutput::write_silence(std::span<const std::int16_t> samples) {
    const std::size_t done = write_frames(samples);
    silence_last_ = true;
    return done;
}

std::size_t AlsaPcmOutput::write_frames(std::span<const std::int16_t> samples) {
    if (pcm_ == nullptr || failed_)
        return 0;
    // A stopped stream is prepared by the write that restarts it; a device that cannot be
    // prepared any more (gone, or a server that went away) has failed, not merely taken nothing.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_SETUP) {
        const int prepared = snd_pcm_prepare(pcm_);
        if (prepared < 0) {
            failed_ = true;
            return 0;
        }
    }
    const std::size_t frames = samples.size() / config_.channels;
    std::size_t done = 0;
    for (int tries = 0; done < frames && tries < TriesPerWrite;) {
        const snd_pcm_sframes_t wrote =
            snd_pcm_writei(pcm_, samples.data() + done * config_.channels, frames - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        ++tries;
        if (wrote < 0 && !recover(static_cast<int>(wrote)))
            break;
    }
    return done;
}

bool AlsaPcmOutput::recover(int err) {
    if (err == -EINTR || err == -EAGAIN)
        return true;
    if (err != -EPIPE && err != -ESTRPIPE) {
        failed_ = true;
        return false;
    }
    const bool in_silence = err == -EPIPE && silence_last_;
    if (in_silence ? !silence_underruns_.take(SilenceUnderrunsPerSecond)
                   : !recoveries_.take(RecoveriesPerSecond)) {
        failed_ = true;
        return false;
    }
    // snd_pcm_recover() would wait for a suspended device as long as it stays suspended; one
    // try to resume it, then a prepare, is all a writer that must not hang can give.
    if (err == -ESTRPIPE && snd_pcm_resume(pcm_) == 0 &&
        snd_pcm_state(pcm_) != SND_PCM_STATE_SUSPENDED)
        return true;
    const int prepared = snd_pcm_prepare(pcm_);
    if (prepared < 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool AlsaPcmOutput::Ration::take(int per_second) {
    const auto now = std::chrono::steady_clock::now();
    if (now - since >= std::chrono::seconds(1)) {
        since = now;
        used = 0;
    }
    return ++used <= per_second;
}

std::size_t AlsaPcmOutput::available_frames() {
    if (pcm_ == nullptr || failed_)
        return 0;
    // Stopped: the whole ring is free, and the write that fills it prepares the stream.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_SETUP)
        return config_.buffer_frames;
    snd_pcm_sframes_t available = snd_pcm_avail(pcm_);
    if (available < 0) {
        if (!recover(static_cast<int>(available)))
            return 0;
        available = snd_pcm_avail(pcm_);
        if (available < 0)
            return 0;
    }
    return static_cast<std::size_t>(available);
}

std::size_t AlsaPcmOutput::delay_frames() {
    if (pcm_ == nullptr || failed_)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0)
        return 0;
    // I/O plugins go on reporting the frames of a stream that ran dry; nothing stopped plays.
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
        return 0;
    return static_cast<std::size_t>(delay);
}

std::size_t AlsaPcmOutput::take_back(std::size_t frames) {
    if (pcm_ == nullptr || failed_ || !rewinds_ || snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
        return 0;
    const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(pcm_);
    if (rewindable <= 0)
        return 0;
    const snd_pcm_sframes_t taken = snd_pcm_rewind(
        pcm_, std::min<snd_pcm_uframes_t>(frames, static_cast<snd_pcm_uframes_t>(rewindable)));
    return taken > 0 ? static_cast<std::size_t>(taken) : 0;
}

void AlsaPcmOutput::drop() {
    if (pcm_ == nullptr || failed_)
        return;
    // Left stopped, not prepared again: see configure().
    snd_pcm_drop(pcm_);
}

} // namespace host
