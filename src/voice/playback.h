// Playing one sound slot: its file is read into the one sound buffer unless the buffer holds
// that key's sound already, then handed to the voice driver and named on the status line.
#pragma once

#include "base/system.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace voice {

constexpr std::size_t BUF = 65535;   // the most bytes taken from a file in one read
constexpr std::size_t MaxPieces = 5; // so at most 327,675 bytes of a file are loaded

// Reads the file into the buffer P of MAXSOUNDSIZE bytes; true when it was read without an
// error. Bytes past a shorter file keep what they held.
bool LOADBUFFER(base::System &sys, std::byte *P, std::string_view FILENAME);
void PLAYSOUND(base::System &sys, std::uint8_t A);

} // namespace voice
