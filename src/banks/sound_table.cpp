#include "banks/sound_table.h"

namespace banks {

void empty_sound_table(control::ProgramState &state) {
    for (std::size_t slot = 1; slot <= control::SlotCount; ++slot) {
        state.FILENAME[slot].clear();
        state.SOUNDNAME[slot].clear();
    }
}

} // namespace banks
