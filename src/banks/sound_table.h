// The table of the 46 sound slots: file name and description of each, emptied before a bank
// is loaded into it.
#pragma once

#include "base/program_state.h"

#include <cstddef>

namespace banks {

// Every slot's file name and description become empty.
void empty_sound_table(base::ProgramState &state);
// The slots from `first` to the last become empty.
void empty_slots_from(base::ProgramState &state, std::size_t first);

} // namespace banks
