/*
 * Turns key characters into slot numbers by subtracting from their codes.
 */
#include "base/program_state.h"

namespace base {

std::uint8_t CONVSN(const ProgramState &state) {
    const std::uint8_t key = state.SOUNDNUMBER;
    if (key >= 'a' && key <= 'w')
        return static_cast<std::uint8_t>(key - 96);
    // 'A' (65) gives 24 and 'W' (87) gives 46; other keys get no range check.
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
