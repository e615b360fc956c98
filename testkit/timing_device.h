// The timing device, a paced ALSA PCM that logs when each block of frames reaches it: the
// configuration that defines it and the environment a player needs to play on it.
#pragma once

#include <map>
#include <string>

namespace testkit {

// The ALSA configuration that defines the timing device, logging into the file that
// SONIKEYS_TIMING_LOG names. Players name the device: `aplay -D`, AUDIODEV for the board and sox.
std::string timing_alsa_config();
inline constexpr const char *TimingLogEnv = "SONIKEYS_TIMING_LOG";
inline constexpr const char *TimingDevice = "sonikeys_timing";

// Which configuration ALSA reads: the timing device alone, or the distribution's alsa.conf
// first, as every ALSA program on a desktop reads it, with the timing device beside its PCMs.
enum class AlsaConfig { Minimal, System };
inline constexpr const char *SystemAlsaConfig = "/usr/share/alsa/alsa.conf";

// The environment a player needs to play on the timing device, logging into log_path.
std::map<std::string, std::string> timing_env(const std::string &log_path,
                                              AlsaConfig config = AlsaConfig::Minimal);

} // namespace testkit
