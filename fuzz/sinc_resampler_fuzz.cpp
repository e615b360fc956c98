// The resampler takes its input rate from a sound file: any rate a file may name, any channel
// count and any way of cutting the input must end, with as many frames out as the rates say,
// whether it was made for the rate or retuned to it from another.
#include "voice/sinc_resampler.h"

#include "fuzz_input.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double OutputRates[] = {48000, 44100, 22050, 8000, 96000};
constexpr std::size_t HeaderBytes = 8;
// Enough to see every path; a rate of one hertz would otherwise make hours of output.
constexpr double MostOutputFrames = 2e4;

std::uint32_t read_u32(const std::uint8_t *data) {
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < HeaderBytes)
        return 0;
    const unsigned channels = 1u + data[0] % 2u;
    const double input_hz = read_u32(data + 1);
    const std::size_t chunk = 1 + (static_cast<std::size_t>(data[5]) << 4 | data[6]);
    const double output_hz = OutputRates[data[7] % std::size(OutputRates)];
    // Kept from input to input, as the board keeps it: making a table takes milliseconds.
    static voice::SincResamplerFactory factory;
    const bool retuned = (data[0] & 2u) != 0;
    const auto resampler = factory(retuned ? output_hz / 2 : input_hz, output_hz, channels);
    if (resampler == nullptr)
        return 0;
    if (retuned && !resampler->retune(input_hz)) {
        // Only a fall in rate, or a rate no resampler takes, is refused.
        fuzz_input::check(input_hz > output_hz ||
                          factory(input_hz, output_hz, channels) == nullptr);
        return 0;
    }
    std::vector<std::int16_t> input((size - HeaderBytes) / 2);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::int16_t>(data[HeaderBytes + 2 * i] |
                                             data[HeaderBytes + 2 * i + 1] << 8);
    const double ratio = output_hz / input_hz;
    const auto frames =
        std::min(input.size() / channels, static_cast<std::size_t>(MostOutputFrames / ratio) + 1);
    std::vector<std::int16_t> room(4096 * channels);
    std::size_t made = 0;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t take = std::min(chunk, frames - at);
        const host::ResampleResult r =
            resampler->process(std::span(input).subspan(at * channels, take * channels), room);
        fuzz_input::check(r.input_frames_used > 0 || r.output_frames > 0);
        at += r.input_frames_used;
        made += r.output_frames;
    }
    while (const std::size_t out = resampler->flush(room))
        made += out;
    const double expected = static_cast<double>(frames) * ratio;
    fuzz_input::check(std::abs(static_cast<double>(made) - expected) <= 2 + expected * 1e-5);
    return 0;
}
