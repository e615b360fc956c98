/*
 * Reads one key and, if a macro is active, reports the time spent waiting to the player as lost
 * time.
 */
#include "macro/answer_key.h"

#include "base/program_state.h"
#include "macro/long_timer.h"
#include "macro/macro_player.h"
#include "screen/text_console.h"

namespace macro {

std::uint8_t read_answer_key(base::System &sys) {
    MacroPlayer &player = sys.macro_player;
    if (!player.active())
        return sys.console.READKEY();
    // Stamped before the blocking read, so that the difference covers the whole wait.
    const std::int32_t asked_cs = LONGTIMER(sys.clock);
    const std::uint8_t key = sys.console.READKEY();
    player.lose_time(elapsed_cs(asked_cs, LONGTIMER(sys.clock)));
    return key;
}

} // namespace macro
