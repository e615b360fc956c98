/*
 * Translates between key names and the codes the board reads, in both directions. An ordinary key
 * is one code; a function key is a 0 followed by its scan code. parse_key_names splits a list at
 * blanks and puts the codes of key_codes_for_name one after another, and name_for_key goes the
 * other way.
 */
#include "remote/key_names.h"

#include <array>

namespace remote {

namespace {

constexpr std::uint8_t ScanF1 = 0x3B;
constexpr std::uint8_t ScanCtrlF1 = 0x5E;

struct NamedKey {
    std::string_view name;
    std::uint8_t code;
};

constexpr std::array<NamedKey, 4> NamedKeys = {
    {
     {"SPACE", 32},
     {"ENTER", 13},
     {"BKSPC", 8},
     {"TAB", 9},
     }
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Names are matched with their case: "a" and "A" are different keys, and "space" is none. Letters
// end at w.
std::optional<std::vector<std::uint8_t>> key_codes_for_name(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if ((c >= 'a' && c <= 'w') || (c >= 'A' && c <= 'W') || (c >= '0' && c <= '9'))
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(c)};
        return std::nullopt;
    }
    for (const NamedKey &key : NamedKeys)
        if (name == key.name)
            return std::vector<std::uint8_t>{key.code};
    if (name == "CTRL-F1")
        return std::vector<std::uint8_t>{0, ScanCtrlF1};
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] >= '1' &&
        name[1] <= '9') {
        int number = name[1] - '0';
        // Of the three-character names only F10 exists, so "F11" and "F1x" end here.
        if (name.size() == 3) {
            if (name != "F10")
                return std::nullopt;
            number = 10;
        }
        // The scan codes of F1 to F10 follow one another: F3 gives 0 and 0x3B + 3 - 1 = 0x3D.
        return std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(ScanF1 + number - 1)};
    }
    return std::nullopt;
}

std::optional<std::string> name_for_key(std::uint8_t ch, std::uint8_t scan) {
    if (ch == 0) {
        if (scan == ScanCtrlF1)
            return "CTRL-F1";
        if (scan >= ScanF1 && scan < ScanF1 + 10)
            return "F" + std::to_string(scan - ScanF1 + 1);
        return std::nullopt;
    }
    for (const NamedKey &key : NamedKeys)
        if (ch == key.code)
            return std::string(key.name);
    const std::string name(1, static_cast<char>(ch));
    // Asks the forward lookup, so a character gets a name here only if that name can also be sent.
    if (key_codes_for_name(name))
        return name;
    return std::nullopt;
}

ParsedKeys parse_key_names(std::string_view names) {
    ParsedKeys parsed;
    std::size_t at = 0;
    while (at < names.size()) {
        while (at < names.size() && is_blank(names[at]))
            ++at;
        std::size_t end = at;
        while (end < names.size() && !is_blank(names[end]))
            ++end;
        // Only blanks were left after the last name.
        if (end == at)
            break;
        const std::string_view name = names.substr(at, end - at);
        const auto codes = key_codes_for_name(name);
        if (!codes) {
            parsed.unknown = std::string(name);
            // All or nothing: "a F3 zz" has gathered 97, 0 and 0x3D when "zz" fails, and none of
            // them is kept.
            parsed.codes.clear();
            return parsed;
        }
        parsed.codes.insert(parsed.codes.end(), codes->begin(), codes->end());
        at = end;
    }
    return parsed;
}

} // namespace remote
