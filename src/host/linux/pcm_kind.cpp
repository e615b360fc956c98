#include "host/linux/pcm_kind.h"

namespace host {

PcmKind pcm_kind(bool io_plugin, std::string_view dump) {
    if (!io_plugin)
        return {false, true, false};
    const bool pipewire = dump.find("PipeWire") != std::string_view::npos;
    // A kernel device's ring can give frames back, and so can PipeWire's plugin, which reads
    // its ring at the graph's cycle. Other I/O plugins (pulse among them) hand each frame on
    // as it is written, and a rewind there moves a pointer while the frames still play.
    // The pulse plugin's client library keeps a thread that wakes about twice a second for as
    // long as the stream exists, stopped or not; PipeWire's goes quiet once stopped.
    return {pipewire, pipewire, dump.find("PulseAudio") != std::string_view::npos};
}

} // namespace host
