// The table of the 46 sound slots: file name and description of each, emptied before a bank
// is loaded into it.
#pragma once

#include "control/program_state.h"

namespace banks {

// Every slot's file name and description become empty.
void empty_sound_table(control::ProgramState &state);

} // namespace banks
