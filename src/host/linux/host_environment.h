// What the program takes from its environment on Linux: settings of the emulated machine.
#pragma once

#include <cstddef>
#include <optional>

namespace host {

// Bytes of conventional memory the emulated machine offers (SONIKEYS_MEMORY); nullopt, said
// on standard error, when the setting is not a byte count the board can take.
std::optional<std::size_t> emulated_memory_bytes();

// The exit code of a run refused for a setting it cannot take.
constexpr int BadSettingExitCode = 1;

} // namespace host
