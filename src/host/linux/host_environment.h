// What the program takes from its environment on Linux: settings of the emulated machine and
// what the terminal's variables say about the terminal the board runs in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

// Bytes of conventional memory the emulated machine offers (SONIKEYS_MEMORY); nullopt, said
// on standard error, when the setting is not a byte count the board can take.
std::optional<std::size_t> emulated_memory_bytes();

// The exit code of a run refused for a setting it cannot take.
constexpr int BadSettingExitCode = 1;

struct TerminalEnvironment {
    std::optional<std::string> term; // TERM; nullopt when it is not set
    bool inside_tmux = false;        // TMUX
    bool inside_screen = false;      // STY, set by GNU screen in its windows
    bool true_colour = false;        // COLORTERM is truecolor or 24bit
};

TerminalEnvironment terminal_environment();

} // namespace host
