// The console's last picture as text for the shell, printed once full-screen mode has ended so
// that a help listing or an error report stays visible after the program.
#pragma once

#include "screen/text_console.h"

#include <string>

namespace host {

// Rows from the top to the cursor's row (an empty cursor row left out), trailing blanks
// dropped, each ended by a line feed. Every byte is shown as its glyph: UTF-8 when `utf8`,
// ASCII stand-ins otherwise. With `colour`, SGR sequences give each cell its DOS colours.
std::string final_content(const screen::TextConsole &console, bool colour, bool utf8);

} // namespace host
