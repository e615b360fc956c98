/*
 * Builds the environment that sends a player's sound to the timing device and its log.
 */
#include "timing_device.h"

namespace testkit {

std::string timing_alsa_config() {
    return SONIKEYS_TIMING_ALSA_CONFIG;
}

std::map<std::string, std::string> timing_env(const std::string &log_path, AlsaConfig config) {
    // ALSA loads a colon-separated list in order, so the timing device is added after the
    // distribution's own definitions.
    const std::string files = config == AlsaConfig::System
                                  ? std::string(SystemAlsaConfig) + ":" + timing_alsa_config()
                                  : timing_alsa_config();
    return {
        {"ALSA_CONFIG_PATH", files       },
        {TimingLogEnv,       log_path    },
        {"AUDIODEV",         TimingDevice}, // the board's and sox's device
        {"AUDIODRIVER",      "alsa"      }, // sox's driver
    };
}

} // namespace testkit
