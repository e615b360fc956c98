#include "macro/macro_file.h"
#include "base/program_state.h"
#include "host/file_system.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace macro {

namespace {

constexpr std::size_t ReadChunkBytes = 4096;
constexpr std::int64_t MacroFileMaxBytes = 65536; // ten macros fill less than 1 KiB

// The file's bytes, or nullopt when it exists but could not be read whole.
std::optional<std::string> read_whole(base::System &sys, std::string_view name, bool &missing) {
    host::FileError error = host::FileError::None;
    std::unique_ptr<host::ReadableFile> file = sys.files.open(name, error);
    missing = file == nullptr && error == host::FileError::FileNotFound;
    if (file == nullptr || file->size() > MacroFileMaxBytes)
        return std::nullopt;
    std::string bytes;
    std::array<std::byte, ReadChunkBytes> chunk{};
    for (;;) {
        const std::size_t got = file->read(chunk, error);
        if (error != host::FileError::None)
            return std::nullopt;
        bytes.append(reinterpret_cast<const char *>(chunk.data()), got);
        if (got < chunk.size())
            break;
    }
    if (file->close() != host::FileError::None)
        return std::nullopt;
    return bytes;
}

} // namespace

void load_macros(base::System &sys) {
    MacroBook &book = sys.state.macro_book;
    bool missing = false;
    const std::optional<std::string> bytes = read_whole(sys, MacroFileName, missing);
    book.load(bytes.value_or(std::string{}));
    if (!bytes && !missing)
        book.mark_file_unreadable();
}

bool save_macros(base::System &sys) {
    const MacroBook &book = sys.state.macro_book;
    if (book.file_unreadable())
        return false;
    return sys.files.replace_file(MacroFileName, book.file_text()) == host::FileError::None;
}

} // namespace macro
