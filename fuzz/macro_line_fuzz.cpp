// One macro line of any bytes: what parses is a playable macro, and the line written for it
// reads back as the same macro.
#include "macro/macro_book.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    const std::optional<macro::NumberedMacro> parsed = macro::parse_macro_line(line);
    if (!parsed)
        return 0;
    if (parsed->digit < 0 || parsed->digit > 9 || parsed->macro.steps.size() > macro::MaxMacroSteps)
        std::abort();
    const std::optional<macro::NumberedMacro> again =
        macro::parse_macro_line(macro::format_macro_line(parsed->digit, parsed->macro));
    if (!again || again->digit != parsed->digit || again->macro != parsed->macro)
        std::abort();
    return 0;
}
