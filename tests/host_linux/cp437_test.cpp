#include "host/linux/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace {

TEST(Cp437, GlyphsOfChosenBytes) {
    struct GlyphCase {
        int byte;
        char32_t glyph;
        std::string utf8;
        char ascii;
    };
    // Bytes below 32 have pictures of their own in this code page, so 10 is a circle and not a
    // line feed, and 27 an arrow and not an escape. Byte 0 shows as a blank.
    const GlyphCase cases[] = {
        {0,   U' ',      " ",            ' '},
        {1,   U'\u263A', "\xe2\x98\xba", 'o'},
        {7,   U'\u2022', "\xe2\x80\xa2", 'o'},
        {10,  U'\u25D9', "\xe2\x97\x99", 'o'},
        {27,  U'\u2190', "\xe2\x86\x90", '<'},
        {'A', U'A',      "A",            'A'},
        {127, U'\u2302', "\xe2\x8c\x82", '^'},
        {128, U'\u00C7', "\xc3\x87",     'C'},
        {176, U'\u2591', "\xe2\x96\x91", '#'},
        {196, U'\u2500', "\xe2\x94\x80", '-'},
        {219, U'\u2588', "\xe2\x96\x88", '#'},
        {255, U'\u00A0', "\xc2\xa0",     ' '},
    };
    for (const GlyphCase &glyph : cases) {
        SCOPED_TRACE(glyph.byte);
        const auto byte = static_cast<std::uint8_t>(glyph.byte);
        EXPECT_EQ(host::cp437_glyph(byte), glyph.glyph);
        EXPECT_EQ(host::ascii_stand_in(byte), glyph.ascii);
        std::string text;
        host::append_glyph(text, byte, true);
        EXPECT_EQ(text, glyph.utf8);
    }
}

// A byte of a file name or bank file must never reach the terminal as a control character.
TEST(Cp437, NoByteComesOutAsAControlCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char32_t glyph = host::cp437_glyph(static_cast<std::uint8_t>(byte));
        // Besides the codes below 0x20, Unicode counts 0x7F to 0x9F as control characters.
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0));
        for (const bool utf8 : {true, false}) {
            std::string text;
            host::append_glyph(text, static_cast<std::uint8_t>(byte), utf8);
            ASSERT_FALSE(text.empty());
            for (const char unit : text) {
                const auto code = static_cast<unsigned char>(unit);
                // Bytes from 0x80 up are allowed here because UTF-8 builds its longer characters
                // from them; the plain ASCII form must stay below 0x7F.
                EXPECT_TRUE(code >= 0x20 && code != 0x7F) << "utf8=" << utf8;
                if (!utf8) {
                    EXPECT_LT(code, 0x7F);
                }
            }
        }
    }
}

TEST(Cp437, TypedGlyphsGiveTheirBytesBack) {
    // Starts at 1 because byte 0 shares the blank with byte 32, and a typed blank can give only
    // one of them back, 32.
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(host::cp437_byte(host::cp437_glyph(static_cast<std::uint8_t>(byte))), byte);
    }
    EXPECT_EQ(host::cp437_byte(U'\u20AC'), std::nullopt);
}

// ncurses places cells by wcwidth: a glyph two columns wide would shift the rest of its row.
TEST(Cp437, EveryGlyphIsOneColumnWide) {
    // Copied into a string, because the next setlocale call may overwrite the text the pointer
    // leads to.
    const std::string old_locale = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // wcwidth depends on the locale set above. An EXPECT lets the loop run on after a failure,
        // so the old locale is still put back at the end.
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(host::cp437_glyph(static_cast<std::uint8_t>(byte)))),
                  1);
    }
    std::setlocale(LC_CTYPE, old_locale.c_str());
}

// One case for each length from one to four bytes. U+00E9 splits into its upper two and lower six
// bits, which gives C3 and A9.
TEST(Cp437, Utf8EncodingOfEachLength) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'A',          "A"               },
        {U'\u00E9',     "\xc3\xa9"        },
        {U'\u2588',     "\xe2\x96\x88"    },
        {U'\U0001F600', "\xf0\x9f\x98\x80"}
    };
    for (const auto &[code_point, utf8] : cases) {
        std::string text;
        host::append_utf8(text, code_point);
        EXPECT_EQ(text, utf8);
    }
}

} // namespace
