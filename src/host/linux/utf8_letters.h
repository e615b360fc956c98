// Names from a Linux disk are UTF-8, and the console shows each of their bytes as a code page
// 437 glyph (CAFÉ.VOC as CAF├ë.VOC). On the way to the terminal a UTF-8 letter that code
// page 437 has is shown as that letter in one cell; the rest of its run of cells closes up.
#pragma once

#include "screen/text_console.h"

#include <span>

namespace host {

// Rewrites a row in place. A run is the cells of one attribute; each UTF-8 sequence within it
// becomes its letter, the cells after it move left, and blanks of the run's attribute fill
// its end, so nothing outside the run moves. `cursor_column` (from 0) moves with its cell;
// the column it ends at is returned.
int show_utf8_letters(std::span<screen::Cell, screen::Columns> row, int cursor_column = -1);

} // namespace host
