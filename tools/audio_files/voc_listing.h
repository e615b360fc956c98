// The block listing of `voctool info`: every block of voice data in file order, one line each,
// and how long the data plays. Both read the data in pieces, so that a file of any size costs
// the memory of one piece.
#pragma once

#include "voice/voice_bytes.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace voice {

// One line of the listing, made as printf makes it (at most 511 characters).
std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Text as it is made; a long text block comes in more than one piece.
using TextSink = std::function<void(std::string_view)>;

// Lists the blocks of data, which starts at base_offset in the file; on_damaged gets the file
// offset of each damaged block, after its line. False when a block is damaged.
bool list_voc_blocks(VoiceBytes &data, std::size_t base_offset, const TextSink &out,
                     const std::function<void(std::size_t)> &on_damaged);

// How long voice data plays, endless repeats once.
double seconds_played(std::span<const std::byte> data);
double seconds_played(VoiceBytes &data);

} // namespace voice
