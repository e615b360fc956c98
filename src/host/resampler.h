// Sample-rate conversion of interleaved signed 16-bit frames, one stream at a time. The board's
// own sinc resampler (voice/sinc_resampler) stands behind it; tests also use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace host {

struct ResampleResult {
    std::size_t input_frames_used = 0;
    std::size_t output_frames = 0;
};

class Resampler {
public:
    virtual ~Resampler() = default;
    // Converts what fits into output; input left unused is to be offered again.
    virtual ResampleResult process(std::span<const std::int16_t> input,
                                   std::span<std::int16_t> output) = 0;
    // The input has ended: hands out the frames still held back, 0 once none are left.
    // After a flush only reset() makes the resampler usable again.
    virtual std::size_t flush(std::span<std::int16_t> output) = 0;
    // Ready for a fresh signal at the same rates. May allocate.
    virtual void reset() = 0;
    // Ready for a fresh signal from another input rate, as reset() leaves it, without
    // allocating; false where it cannot, leaving it as it was.
    virtual bool retune(double /*input_rate_hz*/) { return false; }
};

// Makes a resampler, or returns null when the rates cannot be converted.
using ResamplerFactory = std::function<std::unique_ptr<Resampler>(
    double input_rate_hz, double output_rate_hz, unsigned channels)>;

} // namespace host
