/*
 * Squeezes each multi-byte letter in a console row into a single code page 437 cell.
 * show_utf8_letters cuts the row into runs of equal attribute and tries letter_at at the cells of
 * each run; what that decodes goes to cp437_byte, and without a byte from there the cells stay as
 * they are. Nothing is kept between calls.
 */
#include "host/linux/utf8_letters.h"

#include "host/linux/cp437.h"

#include <algorithm>
#include <optional>

namespace host {

namespace {

struct Letter {
    char32_t code_point = 0;
    int bytes = 0;
};

bool continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The UTF-8 sequence at `at` within cells of one attribute; overlong forms, surrogates and
// stray bytes are no sequence, and stay the code page 437 glyphs they were.
std::optional<Letter> letter_at(std::span<const screen::Cell> cells, std::size_t at) {
    const std::uint8_t lead = cells[at].ch;
    int bytes = 0;
    char32_t code_point = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        code_point = lead & 0x0F;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would give a
        // surrogate, from D800 up.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        code_point = lead & 0x07;
        // These bounds keep four-byte values within 10000 to 10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    if (at + static_cast<std::size_t>(bytes) > cells.size())
        return std::nullopt;
    for (int i = 1; i < bytes; ++i) {
        const screen::Cell &cell = cells[at + static_cast<std::size_t>(i)];
        if (cell.attr != cells[at].attr || !continuation(cell.ch))
            return std::nullopt;
        if (i == 1 && (cell.ch < low || cell.ch > high))
            return std::nullopt;
        // C3 89 gives 3 << 6 | 9 = C9, the letter É.
        code_point = code_point << 6 | (cell.ch & 0x3F);
    }
    return Letter{code_point, bytes};
}

} // namespace

int show_utf8_letters(std::span<screen::Cell, screen::Columns> row, int cursor_column) {
    std::size_t column = 0;
    while (column < row.size()) {
        std::size_t run_end = column + 1;
        while (run_end < row.size() && row[run_end].attr == row[column].attr)
            ++run_end;
        for (std::size_t at = column; at < run_end; ++at) {
            const auto letter = letter_at(row.first(run_end), at);
            const auto byte = letter ? cp437_byte(letter->code_point) : std::nullopt;
            if (!byte)
                continue;
            const auto dropped = static_cast<std::size_t>(letter->bytes - 1);
            row[at].ch = *byte;
            // The target lies before the source, so copying forwards is correct although the two
            // overlap.
            std::copy(row.begin() + static_cast<std::ptrdiff_t>(at + 1 + dropped),
                      row.begin() + static_cast<std::ptrdiff_t>(run_end),
                      row.begin() + static_cast<std::ptrdiff_t>(at + 1));
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(run_end - dropped),
                      row.begin() + static_cast<std::ptrdiff_t>(run_end),
                      screen::Cell{' ', row[at].attr});
            // A cursor after the letter moves with the cells; one within it stands on it.
            const auto cursor = static_cast<std::size_t>(cursor_column);
            // The sign is tested because -1 turns into a huge size_t. A cursor just past the run
            // moves too: with a two-byte letter at 3, a cursor at 5 goes to 4.
            if (cursor_column >= 0 && cursor > at && cursor <= run_end)
                cursor_column -= static_cast<int>(std::min(dropped, cursor - at));
        }
        column = run_end;
    }
    return cursor_column;
}

} // namespace host
