// How a desktop's sound server names the board's stream: "SONIKEYS", with a media role and an
// icon, through the settings that pipewire-alsa and ALSA's pulse plugin read from the
// environment when they open a PCM. Without them the stream shows as "ALSA Playback".
#pragma once

namespace host {

inline constexpr const char *PipewirePropsEnv = "PIPEWIRE_PROPS";
inline constexpr const char *PulsePropEnv = "PULSE_PROP";
// PipeWire's own property syntax, read by pipewire-alsa into the stream's properties.
inline constexpr const char *SonikeysPipewireProps =
    "{ application.name = \"SONIKEYS\" node.name = \"SONIKEYS\" node.description = \"SONIKEYS\" "
    "media.name = \"SONIKEYS\" media.role = \"Production\" "
    "application.icon-name = \"audio-x-generic\" }";
// A PulseAudio property list, which the client's streams take on. The pulse plugin names its
// client itself ("ALSA plug-in [sonikeys]"), which only the override replaces; the stream's own
// name ("ALSA Playback") comes from the plugin and no variable reaches it.
inline constexpr const char *PulsePropOverrideEnv = "PULSE_PROP_OVERRIDE";
inline constexpr const char *SonikeysPulseProp =
    "application.name=SONIKEYS media.name=SONIKEYS media.role=production "
    "application.icon_name=audio-x-generic";
inline constexpr const char *SonikeysPulsePropOverride = "application.name=SONIKEYS";

// Sets them in this process, before any PCM is opened; a value the user set is left alone.
void announce_stream_identity();

} // namespace host
