// A test-only ALSA PCM type that fails the ways real devices and sound servers do: a stream
// that xruns after every prepare, one that stays suspended, one that stalls, one whose
// transfer blocks, one that disappears, one whose open hangs (a server that does not answer).
// Until then it is the capture device. The fault holds while the switch file exists (always,
// without one), so a test turns it on and off, and it comes and goes as the file does.
#include "capture_pcm.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

enum class Fault { Xrun, Suspend, Stall, Block, Gone, Hang };

bool parse_fault(const char *text, Fault &fault) {
    const struct {
        const char *name;
        Fault fault;
    } names[] = {
        {"xrun",    Fault::Xrun   },
        {"suspend", Fault::Suspend},
        {"stall",   Fault::Stall  },
        {"block",   Fault::Block  },
        {"gone",    Fault::Gone   },
        {"hang",    Fault::Hang   },
    };
    for (const auto &entry : names)
        if (std::strcmp(text, entry.name) == 0) {
            fault = entry.fault;
            return true;
        }
    return false;
}

struct FaultSettings {
    Fault fault = Fault::Xrun;
    std::string switch_file;
    long after_frames = 0; // consumed after each prepare before the fault strikes
    long block_ms = 5000;  // how long a transfer blocks, or an open hangs, at most

    bool active() const {
        struct stat info {};
        return switch_file.empty() || stat(switch_file.c_str(), &info) == 0;
    }
};

// Holds the caller as a hung server would, until the time is up or the fault is off.
void hold(const FaultSettings &settings) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.block_ms);
    while (std::chrono::steady_clock::now() < until && settings.active())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class FaultyPcm final : public paced_pcm::CapturePcm {
public:
    explicit FaultyPcm(FaultSettings settings) : settings_(std::move(settings)) {}

    snd_pcm_sframes_t before_transfer() override {
        if (!striking())
            return 0;
        switch (settings_.fault) {
        case Fault::Suspend:
            snd_pcm_ioplug_set_state(&io, SND_PCM_STATE_SUSPENDED);
            return -ESTRPIPE;
        case Fault::Block:
            block();
            return 0;
        case Fault::Gone:
            snd_pcm_ioplug_set_state(&io, SND_PCM_STATE_DISCONNECTED);
            return -ENODEV;
        case Fault::Xrun:
        case Fault::Stall:
        case Fault::Hang:
            return 0;
        }
        return 0;
    }

    snd_pcm_sframes_t before_pointer() override {
        if (!striking())
            return 0;
        switch (settings_.fault) {
        case Fault::Xrun:
            return -EPIPE;
        case Fault::Suspend:
            snd_pcm_ioplug_set_state(&io, SND_PCM_STATE_SUSPENDED);
            return 0;
        case Fault::Gone:
            snd_pcm_ioplug_set_state(&io, SND_PCM_STATE_DISCONNECTED);
            return -ENODEV;
        case Fault::Stall:
        case Fault::Block:
        case Fault::Hang:
            return 0;
        }
        return 0;
    }

    int before_prepare() override {
        return settings_.fault == Fault::Gone && settings_.active() ? -ENODEV : 0;
    }

    bool consuming() override { return !(settings_.fault == Fault::Stall && striking()); }

private:
    bool striking() const {
        return consumed >= static_cast<snd_pcm_uframes_t>(settings_.after_frames) &&
               settings_.active();
    }

    void block() const { hold(settings_); }

    FaultSettings settings_;
};

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(sonikeys_faulty) {
    (void)root;
    paced_pcm::CaptureSettings capture;
    FaultSettings faults;
    const int err = paced_pcm::read_settings(conf, [&](const char *id, snd_config_t *entry) {
        const char *text = nullptr;
        if (std::strcmp(id, "fault") == 0)
            return snd_config_get_string(entry, &text) >= 0 && parse_fault(text, faults.fault);
        if (std::strcmp(id, "switch") == 0 && snd_config_get_string(entry, &text) >= 0) {
            faults.switch_file = text;
            return true;
        }
        return (std::strcmp(id, "after") == 0 &&
                snd_config_get_integer(entry, &faults.after_frames) >= 0) ||
               (std::strcmp(id, "block_ms") == 0 &&
                snd_config_get_integer(entry, &faults.block_ms) >= 0) ||
               capture.take(id, entry);
    });
    if (err < 0)
        return err;
    // A device that is gone cannot be opened either.
    if (faults.fault == Fault::Gone && faults.active())
        return -ENODEV;
    if (faults.fault == Fault::Hang)
        hold(faults);
    auto pcm = std::make_unique<FaultyPcm>(faults);
    if (!pcm->capture_into(capture.file))
        return -ENOENT;
    return paced_pcm::create(std::move(pcm), "SONIKEYS faulty", capture.limits(), pcmp, name,
                             stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(sonikeys_faulty)

} // extern "C"
