/*
 * Empties slots by 1-based number up to the last; a start past SlotCount clears nothing, and 0
 * throws.
 */
#include "banks/sound_table.h"

namespace banks {

void empty_sound_table(base::ProgramState &state) {
    empty_slots_from(state, 1);
}

void empty_slots_from(base::ProgramState &state, std::size_t first) {
    for (std::size_t slot = first; slot <= base::SlotCount; ++slot) {
        state.FILENAME[slot].clear();
        state.SOUNDNAME[slot].clear();
    }
}

} // namespace banks
