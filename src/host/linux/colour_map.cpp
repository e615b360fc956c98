/*
 * Turns a DOS attribute byte into terminal terms, either as a look with a colour pair number or as
 * an escape sequence. Both paths renumber the colours the same way and then branch on depth. The
 * pair numbers made here must stay below the count given here for the same depth.
 */
#include "host/linux/colour_map.h"

#include "screen/text_console.h"

#include <array>

namespace host {

int ansi_colour(int dos_colour) {
    // The table swaps bits 0 and 2, so DOS 1 becomes 4; bit 3, brightness, is added back
    // unchanged, so 9 becomes 12.
    static constexpr std::array<int, 8> AnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
    return AnsiOfDos[static_cast<std::size_t>(dos_colour & 7)] + (dos_colour & 8);
}

CellLook cell_look(std::uint8_t attr, ColourDepth depth) {
    CellLook look;
    const int foreground = ansi_colour(screen::foreground_of(attr));
    look.background = ansi_colour(screen::background_of(attr));
    look.blink = screen::blinks(attr);
    switch (depth) {
    case ColourDepth::Sixteen:
        look.foreground = foreground;
        // Starting at 1 keeps clear of pair 0: bright white on blue gives 1 + 4 * 16 + 15 = 80,
        // and background 7 with foreground 15 gives the highest, 128.
        look.pair = 1 + look.background * 16 + look.foreground;
        break;
    case ColourDepth::Eight:
        look.foreground = foreground & 7;
        look.bold = foreground >= 8;
        look.pair = look.background * 8 + look.foreground;
        // Lightgray on black takes pair 0, black on black the pair it leaves free.
        if (look.pair == 7)
            look.pair = 0;
        else if (look.pair == 0)
            look.pair = 7;
        break;
    case ColourDepth::Mono:
        look.foreground = foreground & 7;
        look.bold = foreground >= 8;
        look.reverse = look.background != 0;
        break;
    }
    return look;
}

int pair_count(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Sixteen:
        return 129;
    case ColourDepth::Eight:
        return 64;
    case ColourDepth::Mono:
        break;
    }
    return 0;
}

std::string sgr_for(std::uint8_t attr, ColourDepth depth) {
    if (depth == ColourDepth::Mono)
        return {};
    const int foreground = ansi_colour(screen::foreground_of(attr));
    const int background = ansi_colour(screen::background_of(attr));
    // The leading 0 clears bold and blink left by an earlier sequence.
    std::string sgr = "\x1b[0;";
    if (depth == ColourDepth::Sixteen) {
        sgr += std::to_string(foreground < 8 ? 30 + foreground : 90 + foreground - 8);
    } else {
        if (foreground >= 8)
            sgr += "1;";
        sgr += std::to_string(30 + (foreground & 7));
    }
    sgr += ';';
    sgr += std::to_string(40 + background);
    if (screen::blinks(attr))
        sgr += ";5";
    sgr += 'm';
    return sgr;
}

} // namespace host
