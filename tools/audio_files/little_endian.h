// Integers appended to bytes low byte first, the byte order of VOC and WAV files, for the
// code that writes them. Reading them back is voc_blocks' read_u16 and its kin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voice {

// The low 16 bits of value.
inline void put_u16(std::vector<std::byte> &out, std::uint32_t value) {
    out.push_back(std::byte(value & 0xFF));
    out.push_back(std::byte(value >> 8 & 0xFF));
}

inline void put_u32(std::vector<std::byte> &out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

} // namespace voice
