// A test-only ALSA PCM type that behaves like a sound card with no speaker: it consumes frames
// at its sample rate, paced by the clock, and appends each frame it consumes to a capture
// file. Frames thrown away by a drop never reach the file, so the file holds what was heard.
#include "paced_pcm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CapturePcm final : public paced_pcm::PacedPcm {
public:
    ~CapturePcm() override {
        if (capture != nullptr)
            std::fclose(capture);
    }

    void received(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                  snd_pcm_uframes_t size) override {
        for (snd_pcm_uframes_t f = 0; f < size; ++f) {
            for (unsigned c = 0; c < io.channels; ++c) {
                const auto *sample = static_cast<const unsigned char *>(areas[c].addr) +
                                     (areas[c].first + (offset + f) * areas[c].step) / 8;
                queued.insert(queued.end(), sample, sample + 2);
            }
        }
    }

    void played(snd_pcm_uframes_t frames) override {
        const std::size_t bytes = frames * io.channels * 2;
        if (capture != nullptr) {
            std::fwrite(queued.data(), 1, bytes, capture);
            std::fflush(capture);
        }
        queued.erase(queued.begin(), queued.begin() + static_cast<long>(bytes));
    }

    void discarded() override { queued.clear(); }

    std::FILE *capture = nullptr;

private:
    std::vector<unsigned char> queued; // transferred and not consumed yet
};

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(sonikeys_capture) {
    (void)root;
    std::string file;
    long rate_hz = 0;
    long channels = 0;
    const int err = paced_pcm::read_settings(conf, [&](const char *id, snd_config_t *entry) {
        const char *text = nullptr;
        if (std::strcmp(id, "file") == 0 && snd_config_get_string(entry, &text) >= 0) {
            file = text;
            return true;
        }
        return (std::strcmp(id, "rate") == 0 && snd_config_get_integer(entry, &rate_hz) >= 0) ||
               (std::strcmp(id, "channels") == 0 && snd_config_get_integer(entry, &channels) >= 0);
    });
    if (err < 0)
        return err;

    auto pcm = std::make_unique<CapturePcm>();
    // Appending: every open of one run adds to the same capture.
    if (!file.empty() && (pcm->capture = std::fopen(file.c_str(), "ab")) == nullptr)
        return -ENOENT;
    paced_pcm::Limits limits;
    if (rate_hz > 0)
        limits.min_rate = limits.max_rate = static_cast<unsigned>(rate_hz);
    if (channels > 0)
        limits.min_channels = limits.max_channels = static_cast<unsigned>(channels);
    return paced_pcm::create(std::move(pcm), "SONIKEYS capture", limits, pcmp, name, stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(sonikeys_capture)

} // extern "C"
