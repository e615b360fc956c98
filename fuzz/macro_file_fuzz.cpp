// Macro files of any bytes: reading one keeps every line exactly as it was, each macro read
// is one the board can play (at most eight keys a-w or A-W, times in order within a day), and
// a macro set into the book reads back the same while the others stay as they were.
#include "macro/macro_book.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool playable(const macro::Macro &m) {
    if (m.steps.size() > macro::MaxMacroSteps)
        return false;
    std::int32_t last_cs = 0;
    for (const macro::MacroStep &step : m.steps) {
        const bool letter =
            (step.key >= 'a' && step.key <= 'w') || (step.key >= 'A' && step.key <= 'W');
        if (!letter || step.time_cs < last_cs || step.time_cs >= 8640000)
            return false;
        last_cs = step.time_cs;
    }
    return !m.length_cs || (*m.length_cs >= last_cs && *m.length_cs < 8640000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    macro::MacroBook book;
    book.load(bytes);
    if (book.file_text() != bytes)
        std::abort();
    for (int digit = 0; digit < 10; ++digit)
        if (!playable(book.macro(digit)))
            std::abort();

    // The first byte picks a macro to record over, as the end of a recording does; the
    // macro is the next one's, so that a real one is written somewhere else in the file.
    const int digit = size > 0 ? data[0] % 10 : 0;
    const macro::Macro recorded = book.macro((digit + 1) % 10);
    macro::MacroBook saved;
    saved.load(bytes);
    saved.set(digit, recorded);
    macro::MacroBook reread;
    reread.load(saved.file_text());
    for (int d = 0; d < 10; ++d)
        if (reread.macro(d) != (d == digit ? recorded : book.macro(d)))
            std::abort();
    return 0;
}
