// A test-only ALSA PCM type that behaves like a sound card with no speaker: it consumes frames
// at its sample rate, paced by the clock, and appends each frame it consumes to a capture
// file. Frames thrown away by a drop never reach the file, so the file holds what was heard.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct CapturePcm {
    snd_pcm_ioplug_t io{};
    std::FILE *capture = nullptr;
    int timer_fd = -1;
    std::vector<unsigned char> queued; // transferred and not consumed yet
    snd_pcm_uframes_t transferred = 0;
    snd_pcm_uframes_t consumed = 0;
    bool running = false;
    Clock::time_point origin;
    snd_pcm_uframes_t consumed_at_origin = 0;
};

CapturePcm &of(snd_pcm_ioplug_t *io) {
    return *static_cast<CapturePcm *>(io->private_data);
}

std::size_t frame_bytes(const snd_pcm_ioplug_t *io) {
    return io->channels * 2;
}

// Consumes what the clock says has been played; false when the ring ran dry before that.
bool advance(CapturePcm &pcm) {
    const double elapsed_s = std::chrono::duration<double>(Clock::now() - pcm.origin).count();
    const auto due =
        pcm.consumed_at_origin + static_cast<snd_pcm_uframes_t>(elapsed_s * pcm.io.rate);
    const snd_pcm_uframes_t target = std::min(due, pcm.transferred);
    const std::size_t bytes = (target - pcm.consumed) * frame_bytes(&pcm.io);
    if (bytes > 0) {
        if (pcm.capture != nullptr) {
            std::fwrite(pcm.queued.data(), 1, bytes, pcm.capture);
            std::fflush(pcm.capture);
        }
        pcm.queued.erase(pcm.queued.begin(), pcm.queued.begin() + static_cast<long>(bytes));
        pcm.consumed = target;
    }
    return due <= pcm.transferred;
}

int start(snd_pcm_ioplug_t *io) {
    CapturePcm &pcm = of(io);
    pcm.running = true;
    pcm.origin = Clock::now();
    pcm.consumed_at_origin = pcm.consumed;
    return 0;
}

int stop(snd_pcm_ioplug_t *io) {
    // Only what the last pointer update consumed was heard; the rest is lost.
    CapturePcm &pcm = of(io);
    pcm.running = false;
    pcm.queued.clear();
    return 0;
}

int prepare(snd_pcm_ioplug_t *io) {
    CapturePcm &pcm = of(io);
    pcm.running = false;
    pcm.queued.clear();
    pcm.transferred = pcm.consumed = 0;
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t *io) {
    CapturePcm &pcm = of(io);
    if (pcm.running && !advance(pcm))
        return -EPIPE;
    // A running count, not one modulo the buffer (see SND_PCM_IOPLUG_FLAG_BOUNDARY_WA).
    return static_cast<snd_pcm_sframes_t>(pcm.consumed);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    CapturePcm &pcm = of(io);
    for (snd_pcm_uframes_t f = 0; f < size; ++f) {
        for (unsigned c = 0; c < io->channels; ++c) {
            const auto *sample = static_cast<const unsigned char *>(areas[c].addr) +
                                 (areas[c].first + (offset + f) * areas[c].step) / 8;
            pcm.queued.insert(pcm.queued.end(), sample, sample + 2);
        }
    }
    pcm.transferred += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *) {
    const long period_ns = static_cast<long>(1e9 * static_cast<double>(io->period_size) / io->rate);
    itimerspec every{};
    every.it_interval.tv_sec = period_ns / 1000000000;
    every.it_interval.tv_nsec = period_ns % 1000000000;
    every.it_value = every.it_interval;
    return timerfd_settime(of(io).timer_fd, 0, &every, nullptr) == 0 ? 0 : -errno;
}

// The timer ticks once a period; the writer may go on when a period's room is free.
int poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int, unsigned short *revents) {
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
    CapturePcm *pcm = &of(io);
    if (pcm->capture != nullptr)
        std::fclose(pcm->capture);
    ::close(pcm->timer_fd);
    delete pcm;
    return 0;
}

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

SND_PCM_PLUGIN_DEFINE_FUNC(sonikeys_capture) {
    (void)root;
    std::string file;
    long rate_hz = 0;
    long channels = 0;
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
        const char *text = nullptr;
        if (std::strcmp(id, "file") == 0 && snd_config_get_string(entry, &text) >= 0)
            file = text;
        else if (std::strcmp(id, "rate") == 0 && snd_config_get_integer(entry, &rate_hz) >= 0)
            continue;
        else if (std::strcmp(id, "channels") == 0 && snd_config_get_integer(entry, &channels) >= 0)
            continue;
        else
            return -EINVAL;
    }

    auto *pcm = new CapturePcm;
    pcm->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "SONIKEYS capture";
    pcm->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    pcm->io.poll_fd = pcm->timer_fd;
    pcm->io.poll_events = POLLIN;
    pcm->io.callback = &callbacks;
    pcm->io.private_data = pcm;
    // Appending: every open of one run adds to the same capture.
    if (!file.empty())
        pcm->capture = std::fopen(file.c_str(), "ab");
    if (pcm->timer_fd < 0 || (!file.empty() && pcm->capture == nullptr)) {
        close_pcm(&pcm->io);
        return -ENOENT;
    }
    int err = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (err < 0) {
        close_pcm(&pcm->io);
        return err;
    }
    const unsigned int access = SND_PCM_ACCESS_RW_INTERLEAVED;
    const unsigned int format = SND_PCM_FORMAT_S16_LE;
    const auto lowest_rate = static_cast<unsigned>(rate_hz > 0 ? rate_hz : 8000);
    const auto highest_rate = static_cast<unsigned>(rate_hz > 0 ? rate_hz : 192000);
    if ((err = snd_pcm_ioplug_set_param_list(&pcm->io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&pcm->io, SND_PCM_IOPLUG_HW_FORMAT, 1, &format)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_CHANNELS,
                                               channels > 0 ? unsigned(channels) : 1,
                                               channels > 0 ? unsigned(channels) : 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_RATE, lowest_rate,
                                               highest_rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256,
                                               4 << 20)) < 0) {
        snd_pcm_ioplug_delete(&pcm->io);
        return err;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(sonikeys_capture)

} // extern "C"
