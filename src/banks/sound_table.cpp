/*
 * Blanks slots 1 to 46 in both arrays; SOUNDBANK and SOUNDBANKNAME stay as they were.
 */
#include "banks/sound_table.h"

namespace banks {

void empty_sound_table(base::ProgramState &state) {
    for (std::size_t slot = 1; slot <= base::SlotCount; ++slot) {
        state.FILENAME[slot].clear();
        state.SOUNDNAME[slot].clear();
    }
}

} // namespace banks
