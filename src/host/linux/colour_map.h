// DOS text attributes in terminal terms. DOS numbers its colours with blue and red (and cyan
// and brown) the other way round from ANSI, and bright colours need 16 colours or bold.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The ANSI colour number (0-15) of a DOS colour number (0-15).
int ansi_colour(int dos_colour);

enum class ColourDepth {
    Mono,    // no colours: reverse video for a coloured background, bold for bright text
    Eight,   // eight colours, 64 pairs: bright text as bold
    Sixteen, // sixteen colours, at least 129 pairs
};

struct CellLook {
    int foreground = 7; // ANSI colour number
    int background = 0; // ANSI colour number
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    int pair = 0; // colour pair number
};

CellLook cell_look(std::uint8_t attr, ColourDepth depth);

// Colour pairs that cell_look() refers to. With eight colours all 64 combinations are needed
// but pair 0 cannot be set with init_pair: it stands for lightgray on black, which the terminal
// must be told with assume_default_colors().
int pair_count(ColourDepth depth);

// SGR sequence that sets the colours and blink of an attribute on an ANSI terminal of the
// given depth: bright colours as 90-97 with sixteen colours, as bold with eight. Empty for Mono,
// which prints plain text.
std::string sgr_for(std::uint8_t attr, ColourDepth depth);

} // namespace host
