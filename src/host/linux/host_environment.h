// What the program takes from its environment on Linux: settings of the emulated machine.
#pragma once

#include <cstddef>

namespace host {

// Bytes of conventional memory the emulated machine offers (SONIKEYS_MEMORY).
std::size_t emulated_memory_bytes();

} // namespace host
