// Playing one sound slot: its file is read into the one sound buffer unless the buffer holds
// that key's sound already, then handed to the voice driver and named on the status line. A
// file of another format than the card's (WAV, FLAC, Ogg, MP3, AIFF) is streamed from disk
// by the driver instead, each time its key is pressed.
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

// Rings the bell once a streamed sound has ended before its first frame, as a key whose file
// cannot be read rings it.
void ring_if_stream_failed(base::System &sys);

} // namespace voice
