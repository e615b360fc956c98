// A speakerless device that appends each frame it consumes to a capture file: frames thrown
// away by a drop never reach the file, so the file holds what was heard. The capture plugin
// is this alone; the faulty one adds its faults to it.
#pragma once

#include "paced_pcm.h"

#include <cstdio>
#include <string>
#include <vector>

namespace paced_pcm {

class CapturePcm : public PacedPcm {
public:
    ~CapturePcm() override;

    void received(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                  snd_pcm_uframes_t size) override;
    void played(snd_pcm_uframes_t frames) override;
    void discarded() override { queued_.clear(); }

    // Appending: every open of one run adds to the same capture. False when it cannot be
    // opened; an empty name captures nothing.
    bool capture_into(const std::string &file);

private:
    std::FILE *capture_ = nullptr;
    std::vector<unsigned char> queued_; // transferred and not consumed yet
};

// The settings both plugins take: the capture file, and a rate and channel count that pin
// the device to one format (0: any).
struct CaptureSettings {
    std::string file;
    long rate_hz = 0;
    long channels = 0;
    long quantum = 0; // see PacedPcm::quantum
    // Takes the setting if it is one of these; false when it is not.
    bool take(const char *id, snd_config_t *entry);
    Limits limits() const;
};

} // namespace paced_pcm
