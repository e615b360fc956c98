// The board's MIDI input as the key loop sees it for MIDI learn (Alt-M): whether there is one,
// and the next pad hit while learning. The sequencer behind it lives in the host layer.
#pragma once

#include "remote/midi_map.h"

#include <cstdint>
#include <optional>
#include <string>

namespace remote {

// While learning, the MIDI input plays nothing: the first pad hit is kept, and this scan code
// (after a 0, as an extended key) tells the key loop that it came.
constexpr std::uint8_t ScanMidiLearned = 0xF0;

class MidiPort {
public:
    virtual ~MidiPort() = default;
    // Why the board has no MIDI input ("SONIKEYS_MIDI is none", no sequencer); empty when it has.
    virtual std::string unavailable_reason() const = 0;
    virtual void set_learning(bool learning) = 0;
    // The trigger hit since learning began, taken once.
    virtual std::optional<Trigger> take_learned() = 0;
    virtual void set_map(MidiMap map) = 0;
};

} // namespace remote
