// A bench-only ALSA PCM type: a sound card with no speaker that consumes frames at its rate,
// paced by the clock, and logs every block of frames handed to it with the moment it arrived
// and where its first audible frame lies. A bench reads the log to time a key to its sound.
#include "timing_log.h"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// State of one open device, allocated by the plugin's open function and freed by close_pcm. The
// two counters are in frames since the last prepare, and consumed never passes transferred.
struct TimingPcm {
    snd_pcm_ioplug_t io{};
    int log_fd = -1;
    int timer_fd = -1;
    snd_pcm_uframes_t transferred = 0;
    snd_pcm_uframes_t consumed = 0;
    bool running = false;
    // Set together with consumed_at_origin in start, so that after a stop the count goes on from
    // where it stood.
    Clock::time_point origin;
    snd_pcm_uframes_t consumed_at_origin = 0;
};

TimingPcm &of(snd_pcm_ioplug_t *io) {
    return *static_cast<TimingPcm *>(io->private_data);
}

// Consumes what the clock says has been played; false when the ring ran dry before that.
bool advance(TimingPcm &pcm) {
    // At 22050 Hz with 882 frames transferred, 10 ms after a start from zero gives 220 due and 220
    // consumed. At 50 ms 1102 are due, so consumed is held at 882 and the result is false.
    // Counting from the origin each time keeps rounding from adding up.
    const double elapsed_s = std::chrono::duration<double>(Clock::now() - pcm.origin).count();
    const auto due =
        pcm.consumed_at_origin + static_cast<snd_pcm_uframes_t>(elapsed_s * pcm.io.rate);
    pcm.consumed = std::min(due, pcm.transferred);
    return due <= pcm.transferred;
}

int start(snd_pcm_ioplug_t *io) {
    TimingPcm &pcm = of(io);
    pcm.running = true;
    pcm.origin = Clock::now();
    pcm.consumed_at_origin = pcm.consumed;
    return 0;
}

int stop(snd_pcm_ioplug_t *io) {
    of(io).running = false;
    return 0;
}

int prepare(snd_pcm_ioplug_t *io) {
    TimingPcm &pcm = of(io);
    pcm.running = false;
    pcm.transferred = pcm.consumed = 0;
    return 0;
}

// -EPIPE is how ALSA reports an underrun. While the device is stopped, the last count is returned
// unchanged.
snd_pcm_sframes_t pointer(snd_pcm_ioplug_t *io) {
    TimingPcm &pcm = of(io);
    if (pcm.running && !advance(pcm))
        return -EPIPE;
    // A running count, not one modulo the buffer (see SND_PCM_IOPLUG_FLAG_BOUNDARY_WA).
    return static_cast<snd_pcm_sframes_t>(pcm.consumed);
}

// Takes the whole block at once and logs one record for it. The stamp is taken on entry, before
// the scan, so the search for an audible frame does not delay it.
snd_pcm_sframes_t transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    TimingPcm &pcm = of(io);
    bench::TimingRecord record;
    record.monotonic_ns = bench::monotonic_ns();
    record.frames = static_cast<std::uint32_t>(size);
    record.pid = static_cast<std::int32_t>(getpid());
    record.rate_hz = io->rate;
    // Stops at the first frame in which either channel is loud enough. This relies on
    // first_audible starting out negative, which is also what a silent block leaves in the log.
    for (snd_pcm_uframes_t f = 0; f < size && record.first_audible < 0; ++f) {
        for (unsigned c = 0; c < io->channels; ++c) {
            // ALSA gives first and step in bits. For the right channel of 16-bit stereo, first is
            // 16 and step 32, so frame 10 lies at (16 + 320) / 8 = byte 42.
            const auto *bytes = static_cast<const unsigned char *>(areas[c].addr) +
                                (areas[c].first + (offset + f) * areas[c].step) / 8;
            const auto sample = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
            if (std::abs(static_cast<int>(sample)) >= bench::AudibleLevel) {
                record.first_audible = static_cast<std::int32_t>(f);
                break;
            }
        }
    }
    // One write for each record keeps it whole in the shared file. A failed write is ignored so
    // that playing goes on.
    if (pcm.log_fd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(pcm.log_fd, &record, sizeof record);
    pcm.transferred += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *) {
    // A period of 441 frames at 44100 Hz is 10,000,000 ns, one tick every 10 ms.
    const long period_ns = static_cast<long>(1e9 * static_cast<double>(io->period_size) / io->rate);
    itimerspec every{};
    every.it_interval.tv_sec = period_ns / 1000000000;
    every.it_interval.tv_nsec = period_ns % 1000000000;
    // A zero it_value would leave the timer disarmed, so the first tick is set one period ahead as
    // well.
    every.it_value = every.it_interval;
    return timerfd_settime(of(io).timer_fd, 0, &every, nullptr) == 0 ? 0 : -errno;
}

// The timer ticks once a period; the writer may go on when a period's room is free.
int poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int, unsigned short *revents) {
    // Reading takes the tick, without which the descriptor would stay readable and poll would
    // return at once. EAGAIN only means there is no tick to take.
    std::uint64_t ticks = 0;
    if (read(pfd->fd, &ticks, sizeof ticks) < 0 && errno != EAGAIN)
        return -errno;
    // The timer is polled for input, but the caller wants to know about writing, so the answer is
    // worked out from the free room. An error wakes the writer too, letting it see the underrun.
    const snd_pcm_sframes_t room = snd_pcm_avail_update(io->pcm);
    *revents = room < 0                                                  ? POLLOUT | POLLERR
               : static_cast<snd_pcm_uframes_t>(room) >= io->period_size ? POLLOUT
                                                                         : 0;
    return 0;
}

// Also used when opening fails halfway, hence the checks for descriptors that were never opened.
int close_pcm(snd_pcm_ioplug_t *io) {
    TimingPcm *pcm = &of(io);
    if (pcm->log_fd >= 0)
        ::close(pcm->log_fd);
    if (pcm->timer_fd >= 0)
        ::close(pcm->timer_fd);
    delete pcm;
    return 0;
}

// Kept for the life of the library, because each device holds a pointer to this table.
const snd_pcm_ioplug_callback_t callbacks = [] {
    snd_pcm_ioplug_callback_t table{};
    table.start = start;
    table.stop = stop;
    table.pointer = pointer;
    table.transfer = transfer;
    table.close = close_pcm;
    table.hw_params = hw_params;
    table.prepare = prepare;
    table.poll_revents = poll_revents;
    return table;
}();

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(sonikeys_timing) {
    (void)root;
    std::string log_path;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    // Accepts a log path and skips the general ALSA entries. Another name, or a log that is not a
    // string, is refused before anything has been allocated.
    snd_config_for_each(i, next, conf) {
        snd_config_t *entry = snd_config_iterator_entry(i);
        const char *id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 ||
            std::strcmp(id, "hint") == 0)
            continue;
        const char *text = nullptr;
        if (std::strcmp(id, "log") == 0 && snd_config_get_string(entry, &text) >= 0)
            log_path = text;
        else
            return -EINVAL;
    }

    auto *pcm = new TimingPcm;
    pcm->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "SONIKEYS timing";
    pcm->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    pcm->io.poll_fd = pcm->timer_fd;
    pcm->io.poll_events = POLLIN;
    pcm->io.callback = &callbacks;
    pcm->io.private_data = pcm;
    // O_APPEND: every process of a run adds whole records to the one log.
    if (!log_path.empty())
        pcm->log_fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (pcm->timer_fd < 0 || (!log_path.empty() && pcm->log_fd < 0)) {
        close_pcm(&pcm->io);
        return -ENOENT;
    }
    // Until this succeeds, failures are cleaned up through close_pcm. Afterwards
    // snd_pcm_ioplug_delete closes the PCM, which calls the close callback and frees the state, so
    // calling both would free it twice.
    int err = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (err < 0) {
        close_pcm(&pcm->io);
        return err;
    }
    // transfer decodes signed 16-bit little-endian samples, so that is the only format offered.
    const unsigned int access = SND_PCM_ACCESS_RW_INTERLEAVED;
    const unsigned int format = SND_PCM_FORMAT_S16_LE;
    if ((err = snd_pcm_ioplug_set_param_list(&pcm->io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&pcm->io, SND_PCM_IOPLUG_HW_FORMAT, 1, &format)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256,
                                               4 << 20)) < 0) {
        snd_pcm_ioplug_delete(&pcm->io);
        return err;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

// Exports the versioned symbol ALSA looks for when it loads the plugin.
SND_PCM_PLUGIN_SYMBOL(sonikeys_timing)

} // extern "C"
