// The pacing, ioplug callbacks and timer handling shared by the speakerless ALSA PCM types.
#include "paced_pcm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace paced_pcm {

namespace {

using Clock = std::chrono::steady_clock;

// The pointer is set in create() to the PacedPcm that holds this very io, so each callback can get
// from ALSA's handle back to the device.
PacedPcm &of(snd_pcm_ioplug_t *io) {
    return *static_cast<PacedPcm *>(io->private_data);
}

// A quantum for every cycle that fell due, where a whole one waits; never runs dry.
bool advance_by_quanta(PacedPcm &pcm, double elapsed_s) {
    // Counted from the origin, not from the last call, so the fractions dropped here do not add
    // up. At 48000 Hz with a quantum of 1024, 0.11 s is 5280 frames, so 5 cycles have fallen due.
    const auto due = static_cast<snd_pcm_uframes_t>(elapsed_s * pcm.io.rate) / pcm.quantum;
    for (; pcm.cycles < due; ++pcm.cycles) {
        // A cycle that finds less than a quantum queued is still counted by the loop, so it passes
        // without consuming and is not made up once more frames arrive. The subtraction cannot
        // wrap, as consumed never exceeds transferred.
        if (pcm.transferred - pcm.consumed < pcm.quantum)
            continue;
        pcm.played(pcm.quantum);
        pcm.consumed += pcm.quantum;
    }
    return true;
}

// Consumes what the clock says has been played; false when the ring ran dry before that.
bool advance(PacedPcm &pcm) {
    const double elapsed_s = std::chrono::duration<double>(Clock::now() - pcm.origin).count();
    if (pcm.quantum > 0)
        return advance_by_quanta(pcm, elapsed_s);
    const auto due =
        pcm.consumed_at_origin + static_cast<snd_pcm_uframes_t>(elapsed_s * pcm.io.rate);
    // The clock can run ahead of the writer, but only frames that were handed over can be played.
    // At 8000 Hz, 0.5 s after a start from zero makes 4000 frames due; with 3000 transferred,
    // played() is told of those 3000 and the result is false. Being exactly level is not yet an
    // underrun.
    const snd_pcm_uframes_t target = std::min(due, pcm.transferred);
    if (target > pcm.consumed)
        pcm.played(target - pcm.consumed);
    pcm.consumed = target;
    return due <= pcm.transferred;
}

int start(snd_pcm_ioplug_t *io) {
    PacedPcm &pcm = of(io);
    pcm.running = true;
    pcm.origin = Clock::now();
    // The clock restarts from zero here while consumed runs on until the next prepare, so
    // advance() needs the count at this moment as its base.
    pcm.consumed_at_origin = pcm.consumed;
    pcm.cycles = 0;
    return 0;
}

int stop(snd_pcm_ioplug_t *io) {
    // Only what the last pointer update consumed was heard; the rest is lost.
    PacedPcm &pcm = of(io);
    pcm.running = false;
    pcm.discarded();
    return 0;
}

int prepare(snd_pcm_ioplug_t *io) {
    PacedPcm &pcm = of(io);
    // The fault hook runs before anything changes, so a prepare that fails leaves the counts and
    // the running state as they were.
    if (const int fault = pcm.before_prepare(); fault < 0)
        return fault;
    pcm.running = false;
    pcm.discarded();
    pcm.transferred = pcm.consumed = 0;
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t *io) {
    PacedPcm &pcm = of(io);
    if (const snd_pcm_sframes_t fault = pcm.before_pointer(); fault < 0)
        return fault;
    if (pcm.running && !pcm.consuming()) {
        // Time stands still for the ring: nothing more falls due.
        pcm.origin = Clock::now();
        pcm.consumed_at_origin = pcm.consumed;
    }
    if (pcm.running && !advance(pcm))
        return -EPIPE;
    // A running count, not one modulo the buffer (see SND_PCM_IOPLUG_FLAG_BOUNDARY_WA).
    return static_cast<snd_pcm_sframes_t>(pcm.consumed);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    PacedPcm &pcm = of(io);
    if (const snd_pcm_sframes_t fault = pcm.before_transfer(); fault < 0)
        return fault;
    // The owner sees the frames before they count as transferred, so played() never speaks of
    // frames that received() has not delivered.
    pcm.received(areas, offset, size);
    pcm.transferred += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *) {
    // The time of one period in nanoseconds, split below into seconds and the rest because tv_nsec
    // must stay under a second. A period of 1024 frames at 48000 Hz gives 21333333 ns.
    const long period_ns = static_cast<long>(1e9 * static_cast<double>(io->period_size) / io->rate);
    itimerspec every{};
    every.it_interval.tv_sec = period_ns / 1000000000;
    every.it_interval.tv_nsec = period_ns % 1000000000;
    // The first tick comes one period from now. A zero it_value would disarm the timer instead.
    every.it_value = every.it_interval;
    return timerfd_settime(of(io).timer_fd, 0, &every, nullptr) == 0 ? 0 : -errno;
}

// The timer ticks once a period; the writer may go on when a period's room is free.
int poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int, unsigned short *revents) {
    // Reading takes the pending ticks off the timer, without which the descriptor would stay
    // readable and poll() would return at once each time. EAGAIN only means that no tick is due.
    std::uint64_t ticks = 0;
    if (read(pfd->fd, &ticks, sizeof ticks) < 0 && errno != EAGAIN)
        return -errno;
    const snd_pcm_sframes_t room = snd_pcm_avail_update(io->pcm);
    *revents = room < 0                                                  ? POLLOUT | POLLERR
               : static_cast<snd_pcm_uframes_t>(room) >= io->period_size ? POLLOUT
                                                                         : 0;
    return 0;
}

int close_pcm(snd_pcm_ioplug_t *io) {
    delete &of(io);
    return 0;
}

// ALSA keeps a pointer to this table, so it must outlive each PCM made from it. Callbacks not set
// here stay null.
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

PacedPcm::~PacedPcm() {
    if (timer_fd >= 0)
        ::close(timer_fd);
}

int read_settings(snd_config_t *conf,
                  const std::function<bool(const char *id, snd_config_t *)> &take) {
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t *entry = snd_config_iterator_entry(i);
        const char *id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 ||
            std::strcmp(id, "hint") == 0)
            continue;
        if (!take(id, entry))
            return -EINVAL;
    }
    return 0;
}

int create(std::unique_ptr<PacedPcm> pcm, const char *device_name, const Limits &limits,
           snd_pcm_t **pcmp, const char *name, snd_pcm_stream_t stream, int mode) {
    // Nonblocking, because poll_revents() reads the timer even when no tick is pending.
    pcm->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (pcm->timer_fd < 0)
        return -ENOENT;
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = device_name;
    pcm->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    pcm->io.poll_fd = pcm->timer_fd;
    // A timer descriptor signals readiness as readable, though this is a playback device;
    // poll_revents() turns that into the POLLOUT the writer waits for.
    pcm->io.poll_events = POLLIN;
    pcm->io.callback = &callbacks;
    pcm->io.private_data = pcm.get();
    // If this fails, pcm still owns the device, and its destructor closes the timer on return.
    int err = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (err < 0)
        return err;
    // From here closing the PCM destroys the device.
    snd_pcm_ioplug_t &io = pcm.release()->io;
    const unsigned int access = SND_PCM_ACCESS_RW_INTERLEAVED;
    const unsigned int format = SND_PCM_FORMAT_S16_LE;
    // The chain stops at the first parameter ALSA refuses, with its error left in err. The limits
    // must be in place before the PCM is handed to the caller, who picks the hardware parameters
    // within them.
    if ((err = snd_pcm_ioplug_set_param_list(&io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&io, SND_PCM_IOPLUG_HW_FORMAT, 1, &format)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_CHANNELS, limits.min_channels,
                                               limits.max_channels)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_RATE, limits.min_rate,
                                               limits.max_rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 4 << 20)) <
            0) {
        // This closes the PCM, which runs close_pcm() and deletes the device, so io must not be
        // touched afterwards.
        snd_pcm_ioplug_delete(&io);
        return err;
    }
    *pcmp = io.pcm;
    return 0;
}

} // namespace paced_pcm
