/*
 * Measures the strongest component beside a tone by taking a windowed FFT of one channel. The
 * first channel's frames are weighted, reordered and transformed in place. The peak outside the
 * tone's neighbourhood is then scaled back to a sine's amplitude and given in decibels.
 */
#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace testkit {

// A Blackman-Harris window keeps the tone's own leakage below -92 dB beyond a few bins, so
// that what is left is what the conversion made.
double strongest_beside_db(std::span<const std::int16_t> s, unsigned channels, double tone_hz,
                           double rate_hz, std::size_t skip, double reference_level) {
    // The FFT needs a power of two: 1000 frames with a skip of 100 leave 800, so n becomes 512.
    std::size_t n = 1;
    while (n * 2 <= s.size() / channels - 2 * skip)
        n *= 2;
    std::vector<std::complex<double>> bins(n);
    double window_sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        window_sum += w;
        bins[i] = w * s[(skip + i) * channels];
    }
    // Iterative radix-2 FFT.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        // j counts in bit-reversed order: for n = 8 it runs 0, 4, 2, 6. Swapping only when i < j
        // keeps a pair from being swapped back.
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    for (std::size_t len = 2; len <= n; len *= 2) {
        const std::complex<double> turn =
            std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= turn) {
                const std::complex<double> a = bins[i + k];
                const std::complex<double> b = bins[i + k + len / 2] * w;
                bins[i + k] = a + b;
                bins[i + k + len / 2] = a - b;
            }
        }
    }
    const double bin_hz = rate_hz / static_cast<double>(n);
    double most = 0;
    for (std::size_t k = 1; k < n / 2; ++k)
        if (std::abs(static_cast<double>(k) * bin_hz - tone_hz) > 8 * bin_hz)
            most = std::max(most, std::abs(bins[k]));
    // A sine of amplitude A peaks at A * window_sum / 2, hence the factor 2. The floor keeps the
    // logarithm finite for silence.
    return 20 * std::log10(std::max(2 * most / window_sum, 1e-12) / reference_level);
}

} // namespace testkit
