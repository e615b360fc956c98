// Numbers of the command line against a second reading written another way: an optional sign,
// decimal digits up to 2147483647 or "$" and at most eight significant hex digits, the whole
// value used; otherwise 0 and the 1-based position of the first character that cannot be used.
#include "control/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

struct Reading {
    std::int32_t value = 0;
    std::int16_t code = 0;
};

int digit_of(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Reading reference(std::string_view text) {
    const auto fail = [](std::size_t index) {
        return Reading{0, static_cast<std::int16_t>(index + 1)};
    };
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        at = 1;
    const bool hex = at < text.size() && text[at] == '$';
    at += hex ? 1 : 0;
    if (at == text.size())
        return fail(at);
    std::uint64_t value = 0;
    int significant = 0;
    for (; at < text.size(); ++at) {
        const int digit = digit_of(text[at], hex);
        if (digit < 0)
            return fail(at);
        if (hex) {
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return fail(at);
            value = value * 16 + static_cast<std::uint64_t>(digit);
        } else {
            value = value * 10 + static_cast<std::uint64_t>(digit);
            if (value > 2147483647u)
                return fail(at);
        }
    }
    const auto low = static_cast<std::uint32_t>(value);
    return Reading{static_cast<std::int32_t>(negative ? 0u - low : low), 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::int16_t code = -1;
    const std::int32_t value = control::parse_number(text, code);
    const Reading expected = reference(text);
    if (value != expected.value || code != expected.code)
        std::abort();
    return 0;
}
