// Terminal descriptions of the tests' own, compiled with tic into a test's directory, so that a
// case does not hang on which terminfo packages the machine has.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// Source text of descriptions built on xterm-256color, which every ncurses has:
// "sonikeys-256color", its direct-colour sibling "sonikeys-direct" (red, green and blue in
// SGR 38;2 and 48;2), "sonikeys-lone-256color", which has none, and "sonikeys-generic", a
// generic line (flag gn) that cannot place the cursor.
extern const std::string_view TestTerminfoSource;

// Compiles `source` into a terminfo database at `directory`/terminfo; the database's path, or
// an empty one when tic fails.
std::filesystem::path compile_terminfo(const std::filesystem::path &directory,
                                       std::string_view source = TestTerminfoSource);

} // namespace support
