// Which terminfo description the board draws with and what that terminal can do. A TERM this
// machine has no description of (what ssh brings from a newer terminal) falls back on a common
// xterm-compatible one, so that the board still draws and the user is told.
#pragma once

#include "host/linux/colour_map.h"
#include "host/linux/host_environment.h"

#include <string>

namespace host {

struct TerminalType {
    std::string term;  // TERM as given; empty when unset
    std::string entry; // the description in use; empty when none could be found
    // One line for the shell when the description is not TERM's own.
    std::string fallback_note;
    bool can_place_cursor = false;
    // False where leaving the alternate screen would leave the board on show: no such
    // capability, or GNU screen, which ignores it unless told otherwise.
    bool alternate_screen = false;
    // Writing the last column wraps at once, so a full row needs no line end after it.
    bool wraps_at_last_column = false;
    ColourDepth colours = ColourDepth::Mono; // for printed text; Mono prints plain
};

// Reads TERM's description, or the first of xterm-256color, xterm and ansi this machine has
// when TERM names none (or a generic one such as "unknown"). `fd` is the terminal's.
TerminalType choose_terminal_type(const TerminalEnvironment &env, int fd);

// The one line for a terminal that cannot show the board.
std::string cannot_show_message(const TerminalType &type);

} // namespace host
