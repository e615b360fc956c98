// The table of the 46 sound slots: a file name and a description for each key.
#pragma once

#include "control/program_state.h"

namespace banks {

// Every slot's file name and description become empty.
void empty_sound_table(control::ProgramState &state);

} // namespace banks
