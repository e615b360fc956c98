// A test-only ALSA PCM type that behaves like a sound card with no speaker: it consumes frames
// at its sample rate, paced by the clock, and appends each frame it consumes to a capture
// file. Frames thrown away by a drop never reach the file, so the file holds what was heard.
#include "capture_pcm.h"

#include <cerrno>
#include <memory>

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(sonikeys_capture) {
    (void)root;
    paced_pcm::CaptureSettings settings;
    const int err = paced_pcm::read_settings(
        conf, [&](const char *id, snd_config_t *entry) { return settings.take(id, entry); });
    if (err < 0)
        return err;
    auto pcm = std::make_unique<paced_pcm::CapturePcm>();
    pcm->quantum = static_cast<snd_pcm_uframes_t>(settings.quantum);
    if (!pcm->capture_into(settings.file))
        return -ENOENT;
    return paced_pcm::create(std::move(pcm), "SONIKEYS capture", settings.limits(), pcmp, name,
                             stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(sonikeys_capture)

} // extern "C"
