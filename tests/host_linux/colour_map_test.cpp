/*
 * Checks how a DOS text attribute becomes a look for the terminal, for sixteen, eight or no
 * colours. The low four bits of an attribute are the text colour, the next three the background,
 * and the top bit makes it blink. cell_look turns these into colours, flags and an ncurses pair
 * number, and sgr_for into an escape sequence; both rest on the colour order that ansi_colour
 * gives.
 */
#include "host/linux/colour_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using host::ColourDepth;

// DOS and ANSI swap the bits for red and blue: 1 becomes 4 and 6 becomes 3, while 2, 5 and 7 stay.
// The bright bit is kept, so 14 becomes 11.
TEST(ColourMap, DosColoursInAnsiOrder) {
    // DOS: black blue green cyan red magenta brown lightgray, then the bright eight.
    // ANSI: black red green yellow blue magenta cyan white.
    const int ansi_of_dos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int dos = 0; dos < 16; ++dos) {
        SCOPED_TRACE(dos);
        EXPECT_EQ(host::ansi_colour(dos), ansi_of_dos[dos]);
    }
}

TEST(ColourMap, SixteenColoursGiveEachCombinationItsOwnPair) {
    std::set<int> pairs;
    // The counter is an int because a byte could not reach 256 and the loop would not end.
    for (int attr = 0; attr < 256; ++attr) {
        SCOPED_TRACE(attr);
        const host::CellLook look =
            host::cell_look(static_cast<std::uint8_t>(attr), ColourDepth::Sixteen);
        EXPECT_EQ(look.foreground, host::ansi_colour(attr & 15));
        EXPECT_EQ(look.background, host::ansi_colour((attr >> 4) & 7));
        EXPECT_FALSE(look.bold);
        EXPECT_EQ(look.blink, attr >= 128);
        // Pair 0 is left out here, since init_pair cannot set it; the 128 combinations of text and
        // background need pairs from 1 up.
        EXPECT_GE(look.pair, 1);
        EXPECT_LT(look.pair, host::pair_count(ColourDepth::Sixteen));
        if (attr < 128) {
            EXPECT_TRUE(pairs.insert(look.pair).second);
        } else { // blinking takes the pair of the same colours
            EXPECT_EQ(
                look.pair,
                host::cell_look(static_cast<std::uint8_t>(attr - 128), ColourDepth::Sixteen).pair);
        }
    }
}

// With eight colours the bright bit has no colour of its own and turns into bold. Yellow, 14, is
// then shown as bold brown, 6, on the same pair, so 8 text colours and 8 backgrounds need only 64
// pairs.
TEST(ColourMap, EightColoursShowBrightTextAsBold) {
    std::set<int> pairs;
    for (int attr = 0; attr < 128; ++attr) {
        SCOPED_TRACE(attr);
        const host::CellLook look =
            host::cell_look(static_cast<std::uint8_t>(attr), ColourDepth::Eight);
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
    EXPECT_EQ(pairs.size(), 64u);
    // Pair 0 cannot be set with init_pair; the terminal is told it is lightgray on black.
    EXPECT_EQ(host::cell_look(0x07, ColourDepth::Eight).pair, 0);
}

// Without colours, a blue background such as that of 0x1F can only be told from black by reversing
// the cell. Bright text is still bold, and the pair stays 0.
TEST(ColourMap, MonoShowsColouredBackgroundsReversed) {
    EXPECT_FALSE(host::cell_look(0x07, ColourDepth::Mono).reverse);
    EXPECT_TRUE(host::cell_look(0x1F, ColourDepth::Mono).reverse);
    EXPECT_TRUE(host::cell_look(0x0F, ColourDepth::Mono).bold);
    EXPECT_EQ(host::cell_look(0x1F, ColourDepth::Mono).pair, 0);
}

TEST(ColourMap, SgrOfAttributes) {
    struct Case {
        int attr;
        ColourDepth depth;
        const char *sgr;
        const char *what;
    };
    // The sequences start with 0, which clears what an earlier cell left on, such as blinking. In
    // 0x1E the text colour 14 becomes ANSI 11, bright yellow, written as 93, and the background 1
    // becomes 4, written as 44. With eight colours the same text is 1 for bold and 33. Blinking
    // adds a 5 at the end.
    const Case cases[] = {
        {0x07, ColourDepth::Sixteen, "\x1b[0;37;40m",     "lightgray on black"             },
        {0x1E, ColourDepth::Sixteen, "\x1b[0;93;44m",     "yellow on blue"                 },
        {0x6F, ColourDepth::Sixteen, "\x1b[0;97;43m",     "white on brown"                 },
        {0x41, ColourDepth::Sixteen, "\x1b[0;34;41m",     "blue on red"                    },
        {0x08, ColourDepth::Sixteen, "\x1b[0;90;40m",     "darkgray"                       },
        {0x8F, ColourDepth::Sixteen, "\x1b[0;97;40;5m",   "blinking white"                 },
        {0x03, ColourDepth::Sixteen, "\x1b[0;36;40m",     "cyan"                           },
        {0x1E, ColourDepth::Eight,   "\x1b[0;1;33;44m",   "yellow as bold brown, 8 colours"},
        {0x07, ColourDepth::Eight,   "\x1b[0;37;40m",     "lightgray on black, 8 colours"  },
        {0x8F, ColourDepth::Eight,   "\x1b[0;1;37;40;5m", "blinking white, 8 colours"      },
        {0x1E, ColourDepth::Mono,    "",                  "no colour codes without colours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::sgr_for(static_cast<std::uint8_t>(c.attr), c.depth), c.sgr);
    }
}

} // namespace
