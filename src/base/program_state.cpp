#include "base/program_state.h"

namespace base {

std::uint8_t CONVSN(const ProgramState &state) {
    const std::uint8_t key = state.SOUNDNUMBER;
    if (const int slot = slot_for_key(key); slot != 0)
        return static_cast<std::uint8_t>(slot);
    // The old arithmetic takes any other key as an upper-case one.
    return static_cast<std::uint8_t>(key - 41);
}

int slot_for_key(std::uint8_t key) {
    if (key >= 'a' && key <= 'w')
        return key - 96;
    if (key >= 'A' && key <= 'W')
        return key - 41;
    return 0;
}

} // namespace base
