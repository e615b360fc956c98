#include "host/heap_arena.h"

#include <new>
#include <string_view>

namespace host {

std::byte *HeapArena::allocate(std::size_t bytes) {
    if (bytes > largest_free_block())
        return nullptr;
    // calloc hands out a large block as fresh pages that are zero without being written, so
    // only what the board loads into the buffer becomes memory taken from the host.
    auto *block = static_cast<std::byte *>(std::calloc(bytes == 0 ? 1 : bytes, 1));
    if (block == nullptr)
        throw std::bad_alloc();
    blocks_.emplace_back(block);
    used_ += bytes;
    return block;
}

std::optional<std::size_t> memory_bytes_from(const char *setting) {
    if (setting == nullptr || *setting == '\0')
        return DefaultMemoryBytes;
    std::size_t bytes = 0;
    for (const char c : std::string_view(setting)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
        if (bytes > MaxMemoryBytes)
            return std::nullopt;
    }
    return bytes;
}

} // namespace host
