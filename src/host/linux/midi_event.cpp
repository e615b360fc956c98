/*
 * Copies the fields of one ALSA sequencer event into a MidiMessage, chosen by the event's type.
 */
#include "host/linux/midi_event.h"

namespace host {

// A note-on with velocity 0 stays a NoteOn with value 0 here. A type without a case returns the
// message as it was default-constructed.
remote::MidiMessage midi_message_of(const snd_seq_event_t &event) {
    remote::MidiMessage message;
    switch (event.type) {
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
        message.kind = event.type == SND_SEQ_EVENT_NOTEON ? remote::MidiKind::NoteOn
                                                          : remote::MidiKind::NoteOff;
        // ALSA counts channels from 0 and the message from 1, so event channel 9 becomes 10.
        message.channel = event.data.note.channel + 1;
        message.number = event.data.note.note;
        message.value = event.data.note.velocity;
        break;
    case SND_SEQ_EVENT_CONTROLLER:
        message.kind = remote::MidiKind::Control;
        message.channel = event.data.control.channel + 1;
        message.number = static_cast<int>(event.data.control.param);
        message.value = event.data.control.value;
        break;
    case SND_SEQ_EVENT_PGMCHANGE:
        message.kind = remote::MidiKind::Program;
        message.channel = event.data.control.channel + 1;
        message.number = event.data.control.value;
        break;
    default:
        break;
    }
    return message;
}

} // namespace host
