// What a conversion left beside a tone, read from its spectrum, for the resampler's tests and
// its bench alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace testkit {

// The strongest component of one channel of interleaved frames farther than a few bins from
// tone_hz, in dB against reference_level (a sine's amplitude), over the largest power of two
// of frames after the first and before the last `skip`. A tone_hz outside the band counts
// every component.
double strongest_beside_db(std::span<const std::int16_t> s, unsigned channels, double tone_hz,
                           double rate_hz, std::size_t skip, double reference_level);

} // namespace testkit
