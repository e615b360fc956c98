// SONIKEYS.MAP in the current directory: the MIDI bindings beyond the defaults, read at
// start-up and rewritten by MIDI learn with the macro file's guards (a regular file of bounded
// size, a temporary file renamed under the directory's lock, a read-only file left alone).
#pragma once

#include "base/system.h"
#include "remote/midi_map.h"

#include <cstddef>
#include <string_view>

namespace remote {

constexpr std::string_view MidiMapFileName = "SONIKEYS.MAP";
constexpr std::size_t MaxMidiMapBytes = 64 * 1024;

// The map in the file; the defaults alone when there is none or it cannot be read.
MidiMap load_midi_map(base::System &sys);
// Writes the binding into the file and gives the map as the file now has it. False when the
// file could not be written; `map` then gains the binding all the same, for this run.
bool save_midi_binding(base::System &sys, const Trigger &trigger, std::string_view key_name,
                       MidiMap &map);

} // namespace remote
