// The emulated machine's memory: one fixed arena from which the driver image and the sound
// buffer are taken, so that "largest free block" and "total free memory" mean what they
// meant on the old machine. Blocks are never given back, as the program never gives any back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

constexpr std::size_t DefaultMemoryBytes = 655360;

class HeapArena {
public:
    explicit HeapArena(std::size_t bytes = DefaultMemoryBytes);
    std::size_t largest_free_block() const { return capacity_ - used_; }
    std::size_t total_free() const { return capacity_ - used_; }
    // A block of the given size, or nullptr when it does not fit.
    std::byte *allocate(std::size_t bytes);

private:
    std::unique_ptr<std::byte[]> memory_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The arena size for this run: SONIKEYS_MEMORY when it holds a byte count, else the default.
std::size_t memory_bytes_from(const char *setting);

} // namespace host
