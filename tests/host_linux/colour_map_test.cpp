/*
 * Checks how a DOS text attribute becomes colours, a colour pair and an escape sequence at each
 * colour depth. The low four bits of an attribute are the foreground, the next three the
 * background and the top bit blinking. cell_look turns these into terminal colours and a pair
 * number, and sgr_for writes them out as text. The tests walk through the attributes and collect
 * pair numbers in a set, so that two combinations sharing a pair by mistake are caught at the
 * insert.
 */
#include "host/linux/colour_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using host::ColourDepth;

TEST(ColourMap, DosColoursInAnsiOrder) {
    // DOS: black blue green cyan red magenta brown lightgray, then the bright eight.
    // ANSI: black red green yellow blue magenta cyan white.
    const int ansi_of_dos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // Both orders give a colour three bits, but DOS has blue in the lowest and red in the third,
    // while ANSI has them the other way round. Blue, 1, thus becomes 4, and cyan, 3, becomes 6;
    // the bright bit, 8, stays.
    for (int dos = 0; dos < 16; ++dos) {
        SCOPED_TRACE(dos);
        EXPECT_EQ(host::ansi_colour(dos), ansi_of_dos[dos]);
    }
}

TEST(ColourMap, SixteenColoursGiveEachCombinationItsOwnPair) {
    std::set<int> pairs;
    for (int attr = 0; attr < 256; ++attr) {
        SCOPED_TRACE(attr);
        const host::CellLook look =
            host::cell_look(static_cast<std::uint8_t>(attr), ColourDepth::Sixteen);
        EXPECT_EQ(look.foreground, host::ansi_colour(attr & 15));
        EXPECT_EQ(look.background, host::ansi_colour((attr >> 4) & 7));
        EXPECT_FALSE(look.bold);
        EXPECT_EQ(look.blink, attr >= 128);
        // The lower bound keeps pair 0 out of use here, since init_pair cannot set it. 128
        // different numbers from 1 up mean that pair_count must be at least 129.
        EXPECT_GE(look.pair, 1);
        EXPECT_LT(look.pair, host::pair_count(ColourDepth::Sixteen));
        if (attr < 128) {
            EXPECT_TRUE(pairs.insert(look.pair).second);
        } else { // blinking takes the pair of the same colours
            // Blinking is reported apart from the colours, so 0x9E, blinking yellow on blue, must
            // give the pair of 0x1E.
            EXPECT_EQ(
                look.pair,
                host::cell_look(static_cast<std::uint8_t>(attr - 128), ColourDepth::Sixteen).pair);
        }
    }
}

TEST(ColourMap, EightColoursShowBrightTextAsBold) {
    std::set<int> pairs;
    for (int attr = 0; attr < 128; ++attr) {
        SCOPED_TRACE(attr);
        const host::CellLook look =
            host::cell_look(static_cast<std::uint8_t>(attr), ColourDepth::Eight);
        // The bright bit is taken off the colour and comes back as bold: 0x1E gives foreground 3,
        // the ANSI number for DOS brown, with bold set, and shares its pair with 0x16.
        EXPECT_EQ(look.foreground, host::ansi_colour(attr & 7));
        EXPECT_EQ(look.bold, (attr & 8) != 0);
        EXPECT_GE(look.pair, 0);
        EXPECT_LT(look.pair, host::pair_count(ColourDepth::Eight));
        if ((attr & 8) == 0) {
            EXPECT_TRUE(pairs.insert(look.pair).second);
        } else { // bright text shares the pair of its dark colour
            EXPECT_EQ(
                look.pair,
                host::cell_look(static_cast<std::uint8_t>(attr & ~8), ColourDepth::Eight).pair);
        }
    }
    // Eight foregrounds on eight backgrounds fill 64 pairs, and pair 0 has to be one of them.
    EXPECT_EQ(pairs.size(), 64u);
    // Pair 0 cannot be set with init_pair; the terminal is told it is lightgray on black.
    EXPECT_EQ(host::cell_look(0x07, ColourDepth::Eight).pair, 0);
}

TEST(ColourMap, MonoShowsColouredBackgroundsReversed) {
    // Without colours a background can only be told by reversing the cell. Black, as in 0x07,
    // stays plain, while the blue of 0x1F is reversed; brightness still shows as bold.
    EXPECT_FALSE(host::cell_look(0x07, ColourDepth::Mono).reverse);
    EXPECT_TRUE(host::cell_look(0x1F, ColourDepth::Mono).reverse);
    EXPECT_TRUE(host::cell_look(0x0F, ColourDepth::Mono).bold);
    EXPECT_EQ(host::cell_look(0x1F, ColourDepth::Mono).pair, 0);
}

// The PC's palette, and the entries of the 256 that come nearest it: those a 256-colour
// terminal shows alike whatever its own sixteen are.
TEST(ColourMap, DosPaletteAndItsNearestOfThe256) {
    struct PaletteCase {
        int dos;
        host::Rgb rgb;
        int index;
    };
    // The entries from 16 on are a colour cube with the levels 00, 5F, 87, AF, D7 and FF, followed
    // by a ramp of grays. For lightgray the ramp's A8 is two away from AA and the cube's AF is
    // five, so 248 is nearest; brown has no gray near it and lands in the cube.
    const PaletteCase cases[] = {
        {0,  {0x00, 0x00, 0x00}, 16 },
        {1,  {0x00, 0x00, 0xAA}, 19 },
        {2,  {0x00, 0xAA, 0x00}, 34 },
        {3,  {0x00, 0xAA, 0xAA}, 37 },
        {4,  {0xAA, 0x00, 0x00}, 124},
        {5,  {0xAA, 0x00, 0xAA}, 127},
        {6,  {0xAA, 0x55, 0x00}, 130},
        {7,  {0xAA, 0xAA, 0xAA}, 248},
        {8,  {0x55, 0x55, 0x55}, 240},
        {9,  {0x55, 0x55, 0xFF}, 63 },
        {10, {0x55, 0xFF, 0x55}, 83 },
        {11, {0x55, 0xFF, 0xFF}, 87 },
        {12, {0xFF, 0x55, 0x55}, 203},
        {13, {0xFF, 0x55, 0xFF}, 207},
        {14, {0xFF, 0xFF, 0x55}, 227},
        {15, {0xFF, 0xFF, 0xFF}, 231},
    };
    for (const PaletteCase &c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(host::dos_rgb(c.dos), c.rgb);
        EXPECT_EQ(host::palette_256_index(c.dos), c.index);
    }
    // 130 is 16 + 3*36 + 1*6 + 0, the cube levels AF, 5F and 00. 248 is the gray 8 + 10*16 = 168,
    // or A8.
    EXPECT_EQ(host::palette_256_rgb(130), (host::Rgb{0xAF, 0x5F, 0x00}));
    EXPECT_EQ(host::palette_256_rgb(248), (host::Rgb{0xA8, 0xA8, 0xA8}));
}

// The status line, white on brown, must read well: the web's guidelines ask 4.5:1 of text.
// The sixteen-colour terminals' dark yellow gives far less (xterm's #CDCD00: 1.7:1).
TEST(ColourMap, WhiteOnBrownReadsWell) {
    const host::Rgb white = host::dos_rgb(15);
    const host::Rgb brown = host::dos_rgb(6);
    // By the guidelines' formula the DOS brown gives about 5.2 and its palette entry, slightly
    // lighter, about 4.7. The second has little to spare, so a change to the nearest-colour choice
    // can fail here first.
    EXPECT_GE(host::contrast_ratio(white, brown), 4.5) << "true colour";
    EXPECT_GE(host::contrast_ratio(host::palette_256_rgb(host::palette_256_index(15)),
                                   host::palette_256_rgb(host::palette_256_index(6))),
              4.5)
        << "256 colours";
    EXPECT_LT(host::contrast_ratio(white, {0xCD, 0xCD, 0x00}), 2.0);
}

TEST(ColourMap, PaletteAndTrueColourGiveEachCombinationItsOwnPair) {
    for (const ColourDepth depth : {ColourDepth::Palette256, ColourDepth::TrueColour}) {
        std::set<int> pairs;
        for (int attr = 0; attr < 128; ++attr) {
            SCOPED_TRACE(attr);
            const host::CellLook look = host::cell_look(static_cast<std::uint8_t>(attr), depth);
            // The expected values are worked out from the bits of the attribute again, so a swap
            // of foreground and background in cell_look would show.
            const int foreground = attr & 15;
            const int background = (attr >> 4) & 7;
            if (depth == ColourDepth::Palette256) {
                EXPECT_EQ(look.foreground, host::palette_256_index(foreground));
                EXPECT_EQ(look.background, host::palette_256_index(background));
            } else {
                EXPECT_EQ(look.foreground, static_cast<int>(host::dos_rgb(foreground).packed()));
                EXPECT_EQ(look.background, static_cast<int>(host::dos_rgb(background).packed()));
            }
            EXPECT_FALSE(look.bold);
            EXPECT_GE(look.pair, 1);
            EXPECT_LT(look.pair, host::pair_count(depth));
            EXPECT_TRUE(pairs.insert(look.pair).second);
        }
    }
}

TEST(ColourMap, SgrOfAttributes) {
    struct Case {
        int attr;
        ColourDepth depth;
        const char *sgr;
        const char *what;
    };
    // Each sequence starts with 0, a reset, because bold and blinking would otherwise carry over
    // from the cell before. 0x6F at sixteen colours is foreground 15, written 90 + 7 = 97, on
    // background 6, ANSI 3, written 43. With eight colours bright text becomes a 1 before a colour
    // from 30 to 37. Blinking adds a 5 at the end.
    const Case cases[] = {
        {0x07, ColourDepth::Sixteen,    "\x1b[0;37;40m",                          "lightgray on black"             },
        {0x1E, ColourDepth::Sixteen,    "\x1b[0;93;44m",                          "yellow on blue"                 },
        {0x6F, ColourDepth::Sixteen,    "\x1b[0;97;43m",                          "white on brown"                 },
        {0x41, ColourDepth::Sixteen,    "\x1b[0;34;41m",                          "blue on red"                    },
        {0x08, ColourDepth::Sixteen,    "\x1b[0;90;40m",                          "darkgray"                       },
        {0x8F, ColourDepth::Sixteen,    "\x1b[0;97;40;5m",                        "blinking white"                 },
        {0x03, ColourDepth::Sixteen,    "\x1b[0;36;40m",                          "cyan"                           },
        {0x1E, ColourDepth::Eight,      "\x1b[0;1;33;44m",                        "yellow as bold brown, 8 colours"},
        {0x07, ColourDepth::Eight,      "\x1b[0;37;40m",                          "lightgray on black, 8 colours"  },
        {0x8F, ColourDepth::Eight,      "\x1b[0;1;37;40;5m",                      "blinking white, 8 colours"      },
        {0x1E, ColourDepth::Mono,       "",                                       "no colour codes without colours"},
        {0x6F, ColourDepth::Palette256, "\x1b[0;38;5;231;48;5;130m",              "white on brown, 256 colours"    },
        {0x8F, ColourDepth::Palette256, "\x1b[0;38;5;231;48;5;16;5m",
         "blinking white, 256 colours"                                                                             },
        {0x6F, ColourDepth::TrueColour, "\x1b[0;38;2;255;255;255;48;2;170;85;0m",
         "white on brown, true colour"                                                                             },
        {0x1E, ColourDepth::TrueColour, "\x1b[0;38;2;255;255;85;48;2;0;0;170m",
         "yellow on blue, true colour"                                                                             },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::sgr_for(static_cast<std::uint8_t>(c.attr), c.depth), c.sgr);
    }
}

} // namespace
