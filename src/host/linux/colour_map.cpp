/*
 * Turns a DOS text attribute into what a terminal of a given colour depth can show, either as
 * colour numbers, a pair and flags or as an SGR escape sequence. Both ways split the attribute
 * into foreground and background and renumber them for ANSI; the two deepest depths go through the
 * RGB value instead, sent whole or matched to the nearest 256-colour entry. The luminance and
 * contrast functions stand apart from that path and measure how well two colours can be told
 * apart.
 */
#include "host/linux/colour_map.h"

#include "screen/text_console.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace host {

namespace {

constexpr std::array<int, 6> CubeLevels = {0, 95, 135, 175, 215, 255};

int squared_distance(Rgb one, Rgb other) {
    const int red = one.red - other.red;
    const int green = one.green - other.green;
    const int blue = one.blue - other.blue;
    return red * red + green * green + blue * blue;
}

int terminal_colour(int dos_colour, ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Palette256:
        return palette_256_index(dos_colour);
    case ColourDepth::TrueColour:
        return static_cast<int>(dos_rgb(dos_colour).packed());
    case ColourDepth::Mono:
    case ColourDepth::Eight:
    case ColourDepth::Sixteen:
        break;
    }
    return ansi_colour(dos_colour);
}

double linear(int component) {
    const double value = component / 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

std::string sgr_colour(bool background, int dos_colour, ColourDepth depth) {
    const std::string lead = background ? "48;" : "38;";
    if (depth == ColourDepth::Palette256)
        return lead + "5;" + std::to_string(palette_256_index(dos_colour));
    const Rgb rgb = dos_rgb(dos_colour);
    return lead + "2;" + std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' +
           std::to_string(rgb.blue);
}

} // namespace

int ansi_colour(int dos_colour) {
    // DOS keeps blue in bit 0 and red in bit 2, ANSI the other way round, so 1 becomes 4 and 3
    // becomes 6. The bright bit carries over: 9 becomes 12.
    static constexpr std::array<int, 8> AnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
    return AnsiOfDos[static_cast<std::size_t>(dos_colour & 7)] + (dos_colour & 8);
}

Rgb dos_rgb(int dos_colour) {
    const int bright = (dos_colour & 8) != 0 ? 0x55 : 0;
    const auto level = [&](int bit) { return ((dos_colour & bit) != 0 ? 0xAA : 0) + bright; };
    Rgb rgb{level(4), level(2), level(1)};
    // Dark yellow is shown as brown by halving its green from 0xAA to 0x55; bright yellow, 14,
    // keeps 0xFF.
    if ((dos_colour & 15) == 6)
        rgb.green = 0x55;
    return rgb;
}

Rgb palette_256_rgb(int index) {
    if (index >= 232) {
        const int grey = 8 + 10 * (index - 232);
        return {grey, grey, grey};
    }
    // Needs an index of at least 16, or the cube lookups go negative. Index 110 leaves 94, which
    // is 2, 3, 4 in base 6 and so 135, 175, 215.
    const int cube = index - 16;
    return {CubeLevels[static_cast<std::size_t>(cube / 36)],
            CubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
            CubeLevels[static_cast<std::size_t>(cube % 6)]};
}

int palette_256_index(int dos_colour) {
    const Rgb wanted = dos_rgb(dos_colour);
    // The search leaves out 0 to 15, whose colours a terminal may redefine. On a tie the lowest
    // index stays. Lightgray, 170 in each component, ends at 248, a grey of 168.
    int best = 16;
    for (int index = 17; index < 256; ++index)
        if (squared_distance(palette_256_rgb(index), wanted) <
            squared_distance(palette_256_rgb(best), wanted))
            best = index;
    return best;
}

double relative_luminance(Rgb colour) {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

double contrast_ratio(Rgb one, Rgb other) {
    const double first = relative_luminance(one);
    const double second = relative_luminance(other);
    // The 0.05 keeps the divisor above zero for black. Equal colours give 1, and black with white
    // gives 1.05 / 0.05 = 21 in either order.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

CellLook cell_look(std::uint8_t attr, ColourDepth depth) {
    CellLook look;
    const int dos_foreground = screen::foreground_of(attr);
    const int dos_background = screen::background_of(attr);
    const int foreground = ansi_colour(dos_foreground);
    look.background = ansi_colour(dos_background);
    look.blink = screen::blinks(attr);
    switch (depth) {
    case ColourDepth::Sixteen:
    case ColourDepth::Palette256:
    case ColourDepth::TrueColour:
        // Uses the ANSI background, so it must come before look.background is replaced below.
        // Yellow on blue is 1 + 4 * 16 + 11 = 76.
        look.pair = 1 + look.background * 16 + foreground;
        look.foreground = terminal_colour(dos_foreground, depth);
        look.background = terminal_colour(dos_background, depth);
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
        // Without colours, a background other than black can only be told by reverse video.
        look.reverse = look.background != 0;
        break;
    }
    return look;
}

int pair_count(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Sixteen:
    case ColourDepth::Palette256:
    case ColourDepth::TrueColour:
        // Eight backgrounds by sixteen foregrounds, plus pair 0, which cell_look() does not hand
        // out at these depths.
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
    const int dos_foreground = screen::foreground_of(attr);
    const int dos_background = screen::background_of(attr);
    const int foreground = ansi_colour(dos_foreground);
    const int background = ansi_colour(dos_background);
    // The leading 0 clears what an earlier sequence set, such as bold or blink. Yellow on blue
    // becomes 0;93;44 with sixteen colours and 0;1;33;44 with eight, where bold stands for
    // brightness.
    std::string sgr = "\x1b[0;";
    if (depth == ColourDepth::Palette256 || depth == ColourDepth::TrueColour) {
        sgr += sgr_colour(false, dos_foreground, depth) + ';' +
               sgr_colour(true, dos_background, depth);
    } else {
        if (depth == ColourDepth::Sixteen) {
            sgr += std::to_string(foreground < 8 ? 30 + foreground : 90 + foreground - 8);
        } else {
            if (foreground >= 8)
                sgr += "1;";
            sgr += std::to_string(30 + (foreground & 7));
        }
        sgr += ';';
        sgr += std::to_string(40 + background);
    }
    if (screen::blinks(attr))
        sgr += ";5";
    sgr += 'm';
    return sgr;
}

} // namespace host
