// Sample-rate conversion on Linux through libsoxr, without dither so that the same input
// always gives the same output.
#pragma once

#include "host/resampler.h"

#include <memory>

namespace host {

// A ResamplerFactory: null when libsoxr refuses the rates.
std::unique_ptr<Resampler> make_soxr_resampler(double input_rate_hz, double output_rate_hz,
                                               unsigned channels);

} // namespace host
