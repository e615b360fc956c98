#include "host/heap_arena.h"

#include <cerrno>
#include <cstdlib>

namespace host {

HeapArena::HeapArena(std::size_t bytes)
    : memory_(std::make_unique<std::byte[]>(bytes)), capacity_(bytes) {}

std::byte *HeapArena::allocate(std::size_t bytes) {
    if (bytes > largest_free_block())
        return nullptr;
    std::byte *block = memory_.get() + used_;
    used_ += bytes;
    return block;
}

std::size_t memory_bytes_from(const char *setting) {
    if (setting == nullptr || *setting == '\0')
        return DefaultMemoryBytes;
    char *end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(setting, &end, 10);
    // A 32-bit size is all the program state can hold; anything else falls back quietly.
    if (errno != 0 || *end != '\0' || *setting == '-' || bytes > 0x7FFFFFFFull)
        return DefaultMemoryBytes;
    return static_cast<std::size_t>(bytes);
}

} // namespace host
