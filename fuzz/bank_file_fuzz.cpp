// Bank files of any bytes: the parser must never read outside them and always give the table
// the board expects, one to 46 entries with fields cut to their widths.
#include "banks/bank_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const banks::BankContents bank =
        banks::parse_bank(std::string_view(reinterpret_cast<const char *>(data), size));
    if (bank.entries.empty() || bank.entries.size() > 46)
        std::abort();
    for (const banks::BankEntry &entry : bank.entries)
        if (entry.semicolon_position < 0 ||
            static_cast<std::size_t>(entry.semicolon_position) > banks::BankLineMax)
            std::abort();
    return 0;
}
