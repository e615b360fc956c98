/*
 * Packs transferred samples into one interleaved queue, two bytes each, and writes them out only
 * when they are consumed. received() appends in frame order, and played() takes the same layout
 * off the front. Without a file the queue still drains, so its contents keep matching the pending
 * frames.
 */
#include "capture_pcm.h"

#include <cstring>

namespace paced_pcm {

CapturePcm::~CapturePcm() {
    if (capture_ != nullptr)
        std::fclose(capture_);
}

bool CapturePcm::capture_into(const std::string &file) {
    if (file.empty())
        return true;
    capture_ = std::fopen(file.c_str(), "ab");
    return capture_ != nullptr;
}

void CapturePcm::received(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                          snd_pcm_uframes_t size) {
    for (snd_pcm_uframes_t f = 0; f < size; ++f) {
        for (unsigned c = 0; c < io.channels; ++c) {
            // Areas are measured in bits: with first 16 and step 32, frame 3 is at (16 + 96) / 8 =
            // byte 14.
            const auto *sample = static_cast<const unsigned char *>(areas[c].addr) +
                                 (areas[c].first + (offset + f) * areas[c].step) / 8;
            queued_.insert(queued_.end(), sample, sample + 2);
        }
    }
}

void CapturePcm::played(snd_pcm_uframes_t frames) {
    // 100 stereo frames make 400 bytes; the queue must already hold that many.
    const std::size_t bytes = frames * io.channels * 2;
    if (capture_ != nullptr) {
        std::fwrite(queued_.data(), 1, bytes, capture_);
        std::fflush(capture_);
    }
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(bytes));
}

bool CaptureSettings::take(const char *id, snd_config_t *entry) {
    const char *text = nullptr;
    if (std::strcmp(id, "file") == 0 && snd_config_get_string(entry, &text) >= 0) {
        file = text;
        return true;
    }
    // A known id whose value has the wrong type also gives false.
    return (std::strcmp(id, "rate") == 0 && snd_config_get_integer(entry, &rate_hz) >= 0) ||
           (std::strcmp(id, "channels") == 0 && snd_config_get_integer(entry, &channels) >= 0) ||
           (std::strcmp(id, "quantum") == 0 && snd_config_get_integer(entry, &quantum) >= 0);
}

Limits CaptureSettings::limits() const {
    Limits limits;
    // Zero or less leaves the default range of Limits.
    if (rate_hz > 0)
        limits.min_rate = limits.max_rate = static_cast<unsigned>(rate_hz);
    if (channels > 0)
        limits.min_channels = limits.max_channels = static_cast<unsigned>(channels);
    return limits;
}

} // namespace paced_pcm
