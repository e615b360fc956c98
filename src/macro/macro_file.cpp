#include "macro/macro_file.h"

#include "base/program_state.h"
#include "host/file_system.h"
#include "macro/macro_book.h"

#include <optional>
#include <string>
#include <vector>

namespace macro {

namespace {

// A book not read yet holds only what was recorded while the file could not be had.
std::vector<NumberedMacro> recorded_while_unread(const MacroBook &book) {
    std::vector<NumberedMacro> recorded;
    if (book.loaded())
        return recorded;
    for (int digit = 0; digit < static_cast<int>(MacroCount); ++digit)
        if (!book.macro(digit).steps.empty())
            recorded.push_back(NumberedMacro{digit, book.macro(digit)});
    return recorded;
}

} // namespace

void load_macros(base::System &sys) {
    MacroBook &book = sys.macro_book;
    std::optional<std::string> bytes;
    // Read as an update that writes nothing, so that a temporary file left by a board killed
    // while saving goes away.
    const host::FileError error = sys.files.update_file(
        MacroFileName, MaxMacroFileBytes, [&bytes](const std::optional<std::string> &current) {
            bytes = current;
            return std::nullopt;
        });
    // Another program holding the directory is no sign of a bad file: the next key that uses
    // macros tries again.
    if (error == host::FileError::LockViolation)
        return;
    const std::vector<NumberedMacro> recorded = recorded_while_unread(book);
    book.load(bytes.value_or(std::string{}));
    for (const NumberedMacro &kept : recorded)
        book.set(kept.digit, kept.macro);
    if (error != host::FileError::None)
        book.mark_file_unreadable();
}

void load_macros_at_start(base::System &sys) {
    if (sys.files.found_as_written(MacroFileName))
        load_macros(sys);
}

void load_macros_if_unread(base::System &sys) {
    if (!sys.macro_book.loaded())
        load_macros(sys);
}

bool save_macro(base::System &sys, int digit) {
    const MacroBook &book = sys.macro_book;
    if (book.file_unreadable())
        return false;
    const host::FileError error = sys.files.update_file(
        MacroFileName, MaxMacroFileBytes, [&](const std::optional<std::string> &current) {
            // A fresh book takes the file as it is now; sys.macro_book may hold older lines for
            // the other digits.
            MacroBook on_disk;
            on_disk.load(current.value_or(std::string{}));
            on_disk.set(digit, book.macro(digit));
            return std::optional<std::string>(on_disk.file_text());
        });
    return error == host::FileError::None;
}

} // namespace macro
