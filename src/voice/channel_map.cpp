/*
 * Converts whole frames one at a time, choosing mix, spread or copy from the two channel counts.
 * in_channels must not be 0, and out needs room for every frame of in.
 */
#include "voice/channel_map.h"

#include <cstddef>

namespace voice {

void map_channels(std::span<const std::int16_t> in, unsigned in_channels,
                  std::span<std::int16_t> out, unsigned out_channels) {
    const std::size_t frames = in.size() / in_channels;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t *from = in.data() + f * in_channels;
        std::int16_t *to = out.data() + f * out_channels;
        if (out_channels == 1 && in_channels > 1) {
            long sum = 0;
            for (unsigned c = 0; c < in_channels; ++c)
                sum += from[c];
            // Summing before dividing keeps loud samples from overflowing: 30000 and 20000 give
            // 25000.
            to[0] = static_cast<std::int16_t>(sum / static_cast<long>(in_channels));
            continue;
        }
        for (unsigned c = 0; c < out_channels; ++c) {
            if (in_channels == 1)
                to[c] = from[0];
            else
                to[c] = c < in_channels ? from[c] : std::int16_t{0};
        }
    }
}

} // namespace voice
