// DOS text attributes in terminal terms. DOS numbers its colours with blue and red (and cyan
// and brown) the other way round from ANSI, and bright colours need 16 colours or bold. Where
// the terminal has 256 colours or true colour, the board shows the DOS palette itself rather
// than the terminal's own sixteen, whose brown is often a dark yellow.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The ANSI colour number (0-15) of a DOS colour number (0-15).
int ansi_colour(int dos_colour);

enum class ColourDepth {
    Mono,       // no colours: reverse video for a coloured background, bold for bright text
    Eight,      // eight colours, 64 pairs: bright text as bold
    Sixteen,    // sixteen colours, at least 129 pairs
    Palette256, // xterm's 256 colours: the entries nearest the DOS palette
    TrueColour, // colours as red, green and blue: the DOS palette itself
};

struct Rgb {
    int red = 0; // 0-255 each
    int green = 0;
    int blue = 0;
    std::uint32_t packed() const {
        return static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
    }
    bool operator==(const Rgb &) const = default;
};

// The colours of the PC's text mode, brown included (not the dark yellow of CGA's colour 6).
Rgb dos_rgb(int dos_colour);
// The colour of an entry of xterm's 256-colour palette from 16 on: the 6x6x6 cube and the
// grey ramp, which every 256-colour terminal shares (0-15 are each terminal's own).
Rgb palette_256_rgb(int index);
// The entry from 16 on nearest a DOS colour.
int palette_256_index(int dos_colour);
// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double relative_luminance(Rgb colour);
double contrast_ratio(Rgb one, Rgb other);

struct CellLook {
    // The colour numbers the terminal takes at the depth: ANSI 0-15, a 256-colour index, or
    // red, green and blue packed as 0xRRGGBB for true colour.
    int foreground = 7;
    int background = 0;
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
// given depth: bright colours as 90-97 with sixteen colours, as bold with eight, the palette's
// entries as 38;5 and 48;5, true colours as 38;2 and 48;2. Empty for Mono, which prints plain
// text.
std::string sgr_for(std::uint8_t attr, ColourDepth depth);

} // namespace host
