// The fixed layout of the board: title line, status line, key panel and the two forms of
// the sound list, drawn on the console at the positions and in the colours users know.
#pragma once

#include "base/system.h"

#include <string_view>

namespace screen {

constexpr int TitleLine = 1;
constexpr int StatusLine = 2;

// Writes a text on the title line (kind 1) or the status line (kind 2); other kinds draw
// nothing but still set the text colour.
void MESSAGE(TextConsole &console, int kind, std::string_view text, bool blink);
void SHOWINFORMATION(TextConsole &console);
// The bank title and the list in the form SCREEN selects (narrow: with the key panel).
void LISTFILES(base::System &sys);

} // namespace screen
