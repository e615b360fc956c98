// Interleaved 16-bit audio held whole in memory: what the file tools convert between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voice {

struct PcmAudio {
    std::uint32_t sample_rate_hz = 0;
    std::uint8_t channels = 1;
    std::vector<std::int16_t> samples; // interleaved, left first
    std::size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

} // namespace voice
