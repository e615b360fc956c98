// The console's last picture as text for the shell, printed once full-screen mode has ended so
// that a help listing or an error report stays visible after the program.
#pragma once

#include "host/linux/colour_map.h"
#include "screen/text_console.h"

#include <string>

namespace host {

struct PrintStyle {
    ColourDepth colours = ColourDepth::Mono; // Mono: plain text, no control sequences
    bool utf8 = true;                        // glyphs as UTF-8, else ASCII stand-ins
    // The terminal is 80 columns wide and wraps as soon as its last column is written, so a
    // full row ends the line by itself.
    bool full_row_ends_line = false;
};

// Rows from the top to the cursor's row (an empty cursor row left out), each ended by a line
// feed. Plain text drops trailing blanks. In colour every row is printed full width in its
// cells' DOS colours and ends in the terminal's default colours, so that the listing stands
// as one even block on a background of any colour.
std::string final_content(const screen::TextConsole &console, const PrintStyle &style);

} // namespace host
