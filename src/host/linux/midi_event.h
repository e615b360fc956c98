// An ALSA sequencer event as the board's MIDI map reads it: note-on, note-off, controller,
// program change, or something the board ignores.
#pragma once

#include "remote/midi_map.h"

#include <alsa/asoundlib.h>

namespace host {

remote::MidiMessage midi_message_of(const snd_seq_event_t &event);

} // namespace host
