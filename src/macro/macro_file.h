// SONIKEYS.MAC in the current directory: the ten macros, read once, at start-up or by the
// first key that uses them; a recording that ends rewrites its own line there, through a
// temporary file and under a lock, so that what another board in the same directory saved
// meanwhile stays.
#pragma once

#include "base/system.h"

#include <cstddef>
#include <string_view>

namespace macro {

constexpr std::string_view MacroFileName = "SONIKEYS.MAC";
// Ten macro lines take a few hundred bytes; a larger file is not a macro file, and is
// neither read into memory nor written over.
constexpr std::size_t MaxMacroFileBytes = 64 * 1024;

// Fills the macro book from the file. No file gives an empty book; a file that cannot be
// read gives an empty book that is never written over; a directory another program holds
// locked leaves the book unread.
void load_macros(base::System &sys);
// Start-up's part: loads the macros when the file, or a temporary file a killed save left
// of it, is there under the board's own name. Learning that the file is there in no case
// takes a listing of the directory, which with thousands of sounds would slow every start:
// that is left to the first key that uses macros.
void load_macros_at_start(base::System &sys);
// For the keys that use macros: loads them unless they were loaded already.
void load_macros_if_unread(base::System &sys);

// Writes the book's macro of `digit` into the file as it is now: its line replaced in place,
// or added at the end, every other line kept. False when nothing was written, and the file
// then is as it was.
bool save_macro(base::System &sys, int digit);

} // namespace macro
