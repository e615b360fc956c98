// SONIKEYS.MAC in the current directory: the ten macros, read once at start-up and written
// whole, through a temporary file, whenever a recording ends.
#pragma once

#include "base/system.h"

#include <string_view>

namespace macro {

constexpr std::string_view MacroFileName = "SONIKEYS.MAC";

// Fills the macro book from the file. No file gives an empty book; a file that cannot be
// read gives an empty book that is never written over.
void load_macros(base::System &sys);

// Writes the macro book; false when nothing was written, and the file then is as it was.
bool save_macros(base::System &sys);

} // namespace macro
