// The names of the board's keys for use from outside its terminal (`sonikeys --send`), and
// the DOS key codes they stand for. ESC has no name: nothing from outside quits a show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

// The key codes of one name ("a", "SPACE", "F3", "CTRL-F1", "7"), or nullopt for none.
std::optional<std::vector<std::uint8_t>> key_codes_for_name(std::string_view name);

// The name of a key the board reads (scan is the code after a 0), for the keys that have one.
std::optional<std::string> name_for_key(std::uint8_t ch, std::uint8_t scan = 0);

struct ParsedKeys {
    std::vector<std::uint8_t> codes;
    std::string unknown; // the first name that is no key; empty when all are
};
// Names separated by blanks, in order.
ParsedKeys parse_key_names(std::string_view names);

// The names a user may give, for an error message.
constexpr std::string_view KeyNameList = "a-w A-W SPACE ENTER BKSPC TAB F1-F10 CTRL-F1 0-9";

} // namespace remote
