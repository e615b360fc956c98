// The emulated machine's memory: an arena from which the driver image and the sound buffer
// are taken, so that "largest free block" and "total free memory" mean what they meant on the
// old machine. Blocks are never given back, as the program never gives any back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace host {

constexpr std::size_t DefaultMemoryBytes = 655360;
// The sound buffer's size is a signed 32-bit number in the program state.
constexpr std::size_t MaxMemoryBytes = 0x7FFFFFFF;

class HeapArena {
public:
    explicit HeapArena(std::size_t bytes = DefaultMemoryBytes) : capacity_(bytes) {}
    std::size_t largest_free_block() const { return capacity_ - used_; }
    std::size_t total_free() const { return capacity_ - used_; }
    // A zero-filled block of the given size, or nullptr when it does not fit. The host backs
    // only the pages the board touches, so a large arena costs no more than a small one.
    std::byte *allocate(std::size_t bytes);

private:
    struct FreeBlock {
        void operator()(std::byte *block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<std::byte, FreeBlock>> blocks_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The arena size a SONIKEYS_MEMORY value names: decimal digits only, 0 to MaxMemoryBytes.
// No value (unset or empty) is the default; anything else, a sign included, is nullopt.
std::optional<std::size_t> memory_bytes_from(const char *setting);

} // namespace host
