#include "host/linux/utf8_letters.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Row = std::array<screen::Cell, screen::Columns>;

constexpr std::uint8_t Name = 0x1F;  // white on blue
constexpr std::uint8_t Label = 0x1E; // yellow on blue

// The text from column 0 in the name's colours, blanks of those colours to column 19, then a
// label in other colours: the shape of a row of the list.
Row list_row(const std::string &text) {
    Row row{};
    for (std::size_t column = 0; column < 20; ++column)
        row[column] = {column < text.size() ? static_cast<std::uint8_t>(text[column])
                                            : std::uint8_t{' '},
                       Name};
    row[20] = {'A', Label};
    row[21] = {':', Label};
    return row;
}

std::string bytes_of(const Row &row, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t column = from; column < from + count; ++column)
        text.push_back(static_cast<char>(row[column].ch));
    return text;
}

TEST(Utf8Letters, LettersThatCodePage437HasTakeOneCellAndTheirRunClosesUp) {
    struct Case {
        const char *what;
        std::string text;  // the bytes as they came from the disk
        std::string shown; // code page 437 bytes, 20 columns
    };
    const std::vector<Case> cases = {
        {"É in a name",            "CAF\xC3\x89.VOC",       "CAF\x90.VOC" + std::string(12,      ' ')},
        {"two letters",             "\xC3\xA9t\xC3\xA9.VOC", "\x82t\x82.VOC" + std::string(13,    ' ')},
        {"three bytes: the arrow",
         "A\xE2\x86\x92"
         "B",                                                "A\x1A"
         "B" +
             std::string(17,                                                         ' ')},
        {"½ and ß",               "\xC2\xBD\xC3\x9F",      "\xAB\xE1" + std::string(18,         ' ')},
        {"a letter 437 lacks (ő)", "\xC5\x91.VOC",          "\xC5\x91.VOC" + std::string(14,     ' ')},
        {"the euro sign",           "\xE2\x82\xAC",          "\xE2\x82\xAC" + std::string(17,     ' ')},
        {"four bytes: a note",      "\xF0\x9F\x8E\xB5",      "\xF0\x9F\x8E\xB5" + std::string(16, ' ')},
        {"a lead byte alone",       "CAF\xC3.VOC",           "CAF\xC3.VOC" + std::string(12,      ' ')},
        {"an overlong form",        "\xC0\xAF",              "\xC0\xAF" + std::string(18,         ' ')},
        {"a surrogate",             "\xED\xA0\x80",          "\xED\xA0\x80" + std::string(17,     ' ')},
        {"code page 437 as it was", "CAF\x90.VOC",           "CAF\x90.VOC" + std::string(12,      ' ')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Row row = list_row(c.text);
        host::show_utf8_letters(row);
        EXPECT_EQ(bytes_of(row, 0, 20), c.shown);
        for (std::size_t column = 0; column < 20; ++column)
            EXPECT_EQ(row[column].attr, Name) << column;
        EXPECT_EQ(bytes_of(row, 20, 2), "A:") << "the next run stays";
        EXPECT_EQ(row[20].attr, Label);
    }
}

// A sequence split between two colours is two runs' bytes, not a letter.
TEST(Utf8Letters, ASequenceAcrossTwoColoursStaysAsItWas) {
    Row row = list_row("CAF\xC3");
    row[4] = {0x89, Label};
    host::show_utf8_letters(row);
    EXPECT_EQ(bytes_of(row, 3, 2), "\xC3\x89");
}

// The cursor after a name (MESSAGE leaves it there) stays right after it.
TEST(Utf8Letters, TheCursorMovesWithItsCell) {
    struct CursorCase {
        int before;
        int after;
    };
    const std::vector<CursorCase> cases = {
        {2,  2 }, // before the letter
        {3,  3 }, // on it
        {4,  3 }, // on its second byte
        {9,  8 }, // after the name
        {21, 21}, // in another run
    };
    for (const CursorCase &c : cases) {
        SCOPED_TRACE(c.before);
        Row row = list_row("CAF\xC3\x89.VOC");
        EXPECT_EQ(host::show_utf8_letters(row, c.before), c.after);
    }
}

} // namespace
