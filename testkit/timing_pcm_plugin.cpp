// A bench-only ALSA PCM type: a sound card with no speaker that consumes frames at its rate,
// paced by the clock, and logs every block of frames handed to it with the moment it arrived,
// the frames still queued ahead of it and where its first audible frame lies. A bench reads
// the log to time a key to its sound: handed to the device, and heard leaving it.
#include "paced_pcm.h"
#include "timing_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class TimingPcm final : public paced_pcm::PacedPcm {
public:
    explicit TimingPcm(const std::string &log_path) : log(log_path), pid(getpid()) {}

    void received(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                  snd_pcm_uframes_t size) override {
        testkit::TimingRecord record;
        record.monotonic_ns = testkit::monotonic_ns();
        record.frames = static_cast<std::uint32_t>(size);
        record.pid = pid;
        record.rate_hz = io.rate;
        record.queued_ahead = static_cast<std::uint32_t>(queued_ahead());
        for (snd_pcm_uframes_t f = 0; f < size && record.first_audible < 0; ++f) {
            for (unsigned c = 0; c < io.channels; ++c) {
                const auto *bytes = static_cast<const unsigned char *>(areas[c].addr) +
                                    (areas[c].first + (offset + f) * areas[c].step) / 8;
                const auto sample = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
                if (std::abs(static_cast<int>(sample)) >= testkit::AudibleLevel) {
                    record.first_audible = static_cast<std::int32_t>(f);
                    break;
                }
            }
        }
        // Every reader looks for the first sound after a moment: blocks of silence, which the
        // board writes between sounds, are left out.
        if (record.first_audible >= 0)
            log.append(record);
    }

    // What the clock has not yet played of what was handed over: everything while stopped,
    // since a stream starts from its first frame.
    snd_pcm_uframes_t queued_ahead() const {
        if (!running)
            return transferred - consumed;
        const double elapsed_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
        const auto due = consumed_at_origin + static_cast<snd_pcm_uframes_t>(elapsed_s * io.rate);
        return transferred - std::min(due, transferred);
    }

    testkit::TimingLogMap log;
    std::int32_t pid;
};

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(sonikeys_timing) {
    (void)root;
    std::string log_path;
    const int err = paced_pcm::read_settings(conf, [&](const char *id, snd_config_t *entry) {
        const char *text = nullptr;
        if (std::strcmp(id, "log") != 0 || snd_config_get_string(entry, &text) < 0)
            return false;
        log_path = text;
        return true;
    });
    if (err < 0)
        return err;

    // Every process of a run adds its records to the one log.
    auto pcm = std::make_unique<TimingPcm>(log_path);
    if (!log_path.empty() && !pcm->log.valid())
        return -ENOENT;
    return paced_pcm::create(std::move(pcm), "SONIKEYS timing", paced_pcm::Limits{}, pcmp, name,
                             stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(sonikeys_timing)

} // extern "C"
