// What kind of PCM ALSA opened, told from its own dump (snd_pcm_dump): ALSA tells I/O plugins
// apart only by the name they give there. Plain text in, so that it is tested on canned dumps.
#pragma once

#include <string_view>

namespace host {

struct PcmKind {
    bool pipewire = false;            // PipeWire's I/O plugin (pipewire-alsa)
    bool takes_back = false;          // frames written can be taken back before they play
    bool wakes_while_stopped = false; // its client library polls its server while stopped
    bool operator==(const PcmKind &) const = default;
};

// io_plugin: the PCM's type is an I/O plugin; dump: what snd_pcm_dump wrote of it.
PcmKind pcm_kind(bool io_plugin, std::string_view dump);

} // namespace host
