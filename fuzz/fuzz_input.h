// What the fuzz targets over voice and WAV data share: the input in a heap block of exactly
// its size, so that AddressSanitizer catches a read one byte past its end, and the check that
// ends the run as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace fuzz_input {

inline void check(bool holds) {
    if (!holds)
        std::abort();
}

class ExactCopy {
public:
    ExactCopy(const std::uint8_t *data, std::size_t size)
        : bytes_(std::make_unique<std::byte[]>(size)), size_(size) {
        if (size > 0)
            std::memcpy(bytes_.get(), data, size);
    }
    std::span<const std::byte> bytes() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<std::byte[]> bytes_;
    std::size_t size_;
};

} // namespace fuzz_input
