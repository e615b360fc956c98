// Playing one sound slot: its file is read into the one sound buffer unless the buffer holds
// that key's sound already, then handed to the voice driver and named on the status line.
#pragma once

#include "base/system.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voice {

constexpr std::size_t BUF = 65535;   // the most bytes taken from a file in one read
constexpr std::size_t MaxPieces = 5; // so at most 327,675 bytes of a file are loaded

// Reads the file into the buffer P of MAXSOUNDSIZE bytes: the number of bytes read, or
// nothing after an error. Bytes past a shorter file keep what they held.
std::optional<std::size_t> LOADBUFFER(base::System &sys, std::byte *P, std::string_view FILENAME);
void PLAYSOUND(base::System &sys, std::uint8_t A);

} // namespace voice
