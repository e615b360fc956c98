// MIDI learn, on Alt-M: the next pad hit on the controller, then the board key it should play,
// and the binding is written into SONIKEYS.MAP at once.
#pragma once

#include "base/system.h"

#include <string_view>

namespace control {

inline constexpr std::string_view MidiLearnPrompt =
    "MIDI learn: hit a pad or key on the controller (ESC cancels)";

void learn_midi(base::System &sys);

} // namespace control
