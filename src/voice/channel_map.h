// Interleaved 16-bit frames from one channel count to another, as the board's output and the
// tools' decoder both need it.
#pragma once

#include <cstdint>
#include <span>

namespace voice {

// Interleaved frames of in_channels made into out_channels: a mono source goes to every
// channel, a mono device gets the mean, channels the source lacks stay silent.
void map_channels(std::span<const std::int16_t> in, unsigned in_channels,
                  std::span<std::int16_t> out, unsigned out_channels);

} // namespace voice
