#include "voice/sinc_resampler.h"

#include "spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

Samples tone(double hz, double rate_hz, std::size_t frames, unsigned channels, double level) {
    Samples out(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            out[f * channels + c] = static_cast<std::int16_t>(std::lround(
                level *
                std::sin(2 * std::numbers::pi * hz * static_cast<double>(f) / rate_hz + c)));
    return out;
}

void append(Samples &out, const std::vector<std::int16_t> &from, std::size_t samples) {
    const std::span<const std::int16_t> part = std::span(from).first(samples);
    out.insert(out.end(), part.begin(), part.end());
}

// Feeds input in pieces of chunk frames, as the audio thread does, then flushes.
Samples convert(host::Resampler &resampler, const Samples &input, unsigned channels,
                std::size_t chunk = 256) {
    Samples out;
    std::vector<std::int16_t> room(4096 * channels);
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t frames = std::min(chunk, (input.size() - at) / channels);
        const host::ResampleResult r =
            resampler.process(std::span(input).subspan(at, frames * channels), std::span(room));
        append(out, room, r.output_frames * channels);
        at += r.input_frames_used * channels;
        if (r.input_frames_used == 0 && r.output_frames == 0)
            ADD_FAILURE() << "no progress";
    }
    for (std::size_t made; (made = resampler.flush(room)) > 0;)
        append(out, room, made * channels);
    return out;
}

// The level of one frequency in a channel, in dB against full scale (Goertzel).
double level_db(const Samples &s, unsigned channels, unsigned channel, double hz, double rate_hz,
                std::size_t skip) {
    const std::size_t frames = s.size() / channels - 2 * skip;
    const double w = 2 * std::numbers::pi * hz / rate_hz;
    double re = 0, im = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        // A Hann window, so that the strong tone does not leak into the bin of a weak one.
        const double n = static_cast<double>(f);
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / static_cast<double>(frames));
        const double x = s[(skip + f) * channels + channel] * hann;
        re += x * std::cos(w * n);
        im -= x * std::sin(w * n);
    }
    const double amplitude = 2 * std::hypot(re, im) / (0.5 * static_cast<double>(frames));
    return 20 * std::log10(std::max(amplitude, 1e-9) / 32768.0);
}

struct RateCase {
    double input_hz;
    double output_hz;
};

class SincResamplerRates : public ::testing::TestWithParam<RateCase> {};

// The old files' rates up to the device's, and falls in rate onto a 44.1 kHz or 48 kHz device.
INSTANTIATE_TEST_SUITE_P(Rates, SincResamplerRates,
                         ::testing::Values(RateCase{1e6 / 45, 48000}, RateCase{1e6 / 91, 48000},
                                           RateCase{8000, 48000}, RateCase{44100, 48000},
                                           RateCase{48000, 44100}, RateCase{96000, 48000},
                                           RateCase{1e6 / 45, 44100}));

TEST_P(SincResamplerRates, KeepsTheToneAndItsLengthAndMakesNoImage) {
    const auto [in_hz, out_hz] = GetParam();
    voice::SincResamplerFactory factory;
    auto resampler = factory(in_hz, out_hz, 2);
    ASSERT_NE(resampler, nullptr);
    const double low_hz = std::min(in_hz, out_hz);
    const double hz = 0.3 * low_hz; // well inside the passband
    const auto frames = static_cast<std::size_t>(in_hz / 2);
    const Samples out = convert(*resampler, tone(hz, in_hz, frames, 2, 16000), 2);

    // As long as the input, to the frame.
    EXPECT_NEAR(static_cast<double>(out.size() / 2), static_cast<double>(frames) * out_hz / in_hz,
                1.0);
    const std::size_t skip = 200;
    for (unsigned c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(level_db(out, 2, c, hz, out_hz, skip), 20 * std::log10(16000.0 / 32768), 0.1);
        // The image of the tone about the input's half rate.
        if (in_hz < out_hz) {
            EXPECT_LT(level_db(out, 2, c, in_hz - hz, out_hz, skip), -80.0);
        }
    }
    // A rise in rate: a tone near the input's half rate leaves no image above it.
    if (in_hz < out_hz) {
        const double near_hz = 0.42 * in_hz;
        auto fresh = factory(in_hz, out_hz, 2);
        const Samples near = convert(*fresh, tone(near_hz, in_hz, frames, 2, 16000), 2);
        EXPECT_LT(level_db(near, 2, 0, in_hz - near_hz, out_hz, skip), -80.0);
    }
    // A fall in rate: a tone above the output's half rate leaves no alias below it.
    const double high_hz = 0.55 * out_hz;
    if (in_hz > out_hz && high_hz < in_hz / 2) {
        auto fresh = factory(in_hz, out_hz, 2);
        const Samples high = convert(*fresh, tone(high_hz, in_hz, frames, 2, 16000), 2);
        EXPECT_LT(level_db(high, 2, 0, out_hz - high_hz, out_hz, skip), -80.0);
    }
}

TEST_P(SincResamplerRates, ResetMakesItAsGoodAsNew) {
    const auto [in_hz, out_hz] = GetParam();
    voice::SincResamplerFactory factory;
    auto used = factory(in_hz, out_hz, 2);
    auto fresh = factory(in_hz, out_hz, 2);
    const Samples first = tone(440, in_hz, 3000, 2, 20000);
    const Samples second = tone(1000, in_hz, 1777, 2, 9000);
    convert(*used, first, 2);
    used->reset();
    EXPECT_EQ(convert(*used, second, 2), convert(*fresh, second, 2));
    // Reset in the middle of a sound too, not only after its flush.
    auto cut = factory(in_hz, out_hz, 2);
    std::vector<std::int16_t> room(4096 * 2);
    cut->process(std::span(first).first(700 * 2), room);
    cut->reset();
    auto again = factory(in_hz, out_hz, 2);
    EXPECT_EQ(convert(*cut, second, 2), convert(*again, second, 2));
}

// Retuned from another rate below the output's, in the middle of a sound, it plays a sound at
// the new rate as one made for that rate, to within a step of the last bit; a fall in rate
// has a table of its own and is refused.
TEST_P(SincResamplerRates, RetunedFromAnotherRatePlaysAsOneMadeForIt) {
    const auto [in_hz, out_hz] = GetParam();
    voice::SincResamplerFactory factory;
    auto retuned = factory(out_hz / 2, out_hz, 2);
    std::vector<std::int16_t> room(4096 * 2);
    const Samples first = tone(440, out_hz / 2, 3000, 2, 20000);
    retuned->process(std::span(first).first(700 * 2), room);
    if (in_hz > out_hz) {
        EXPECT_FALSE(retuned->retune(in_hz));
        return;
    }
    ASSERT_TRUE(retuned->retune(in_hz));
    const Samples second = tone(1000, in_hz, 1777, 2, 30000);
    const Samples got = convert(*retuned, second, 2);
    auto made = factory(in_hz, out_hz, 2);
    const Samples want = convert(*made, second, 2);
    ASSERT_EQ(got.size(), want.size());
    int most = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        most = std::max(most, std::abs(got[i] - want[i]));
    EXPECT_LE(most, 1);
}

struct EdgeCase {
    double input_hz;
    double output_hz;
    double of_half; // the tone, as a fraction of the lower rate's half
};

void PrintTo(const EdgeCase &c, std::ostream *os) {
    *os << c.input_hz << " Hz to " << c.output_hz << " Hz, a tone at " << c.of_half
        << " of the lower half rate";
}

class SincResamplerBandEdge : public ::testing::TestWithParam<EdgeCase> {};

std::vector<EdgeCase> band_edge_cases() {
    std::vector<EdgeCase> cases;
    // The old files' rates onto the devices' rates, tones near the input's half.
    for (double in_hz : {8000.0, 10000.0, 11025.0, 22050.0, 1e6 / 45})
        for (double out_hz : {44100.0, 48000.0})
            for (double of_half : {0.90, 0.95, 0.99})
                cases.push_back({in_hz, out_hz, of_half});
    // Falls in rate: tones near the output's half, and just past it, which must not alias.
    for (const auto &[in_hz, out_hz] : {
             std::pair{48000.0, 44100.0},
             std::pair{96000.0, 48000.0}
    })
        for (double of_half : {0.90, 0.95, 0.99, 1.01, 1.05})
            cases.push_back({in_hz, out_hz, of_half});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tones, SincResamplerBandEdge, ::testing::ValuesIn(band_edge_cases()));

// Images and aliases of a tone up to the lower rate's half lie 80 dB or more below the tone as
// it went in; a tone past the output's half is gone with its alias.
TEST_P(SincResamplerBandEdge, LeavesNothingButTheTone) {
    const auto [in_hz, out_hz, of_half] = GetParam();
    const double hz = of_half * std::min(in_hz, out_hz) / 2;
    voice::SincResamplerFactory factory;
    auto resampler = factory(in_hz, out_hz, 1);
    ASSERT_NE(resampler, nullptr);
    const double level = 16384;
    const Samples out =
        convert(*resampler, tone(hz, in_hz, static_cast<std::size_t>(in_hz), 1, level), 1);
    const bool passes = hz < out_hz / 2;
    EXPECT_LE(testkit::strongest_beside_db(out, 1, passes ? hz : -1e9, out_hz, 2000, level), -80.0);
}

TEST(SincResampler, PiecesOfAnySizeGiveTheSameFrames) {
    voice::SincResamplerFactory factory;
    const Samples input = tone(700, 1e6 / 45, 5000, 1, 25000);
    auto whole = factory(1e6 / 45, 48000, 1);
    const Samples expected = convert(*whole, input, 1, 5000);
    for (std::size_t chunk : {1u, 7u, 256u, 4099u}) {
        SCOPED_TRACE(chunk);
        auto pieces = factory(1e6 / 45, 48000, 1);
        EXPECT_EQ(convert(*pieces, input, 1, chunk), expected);
    }
}

TEST(SincResampler, GivesFramesBeforeTheInputEnds) {
    // The board hears a sound's start while the rest is still being converted.
    voice::SincResamplerFactory factory;
    auto resampler = factory(1e6 / 45, 48000, 2);
    const Samples input = tone(500, 1e6 / 45, 256, 2, 20000);
    std::vector<std::int16_t> room(4096 * 2);
    const host::ResampleResult r = resampler->process(input, room);
    EXPECT_EQ(r.input_frames_used, 256u);
    EXPECT_GT(r.output_frames, 400u);
}

TEST(SincResampler, ConstantsAndFullScalePassUnchanged) {
    voice::SincResamplerFactory factory;
    for (std::int16_t level : {std::int16_t{-32768}, std::int16_t{32767}, std::int16_t{1000}}) {
        SCOPED_TRACE(level);
        auto resampler = factory(11025, 48000, 1);
        const Samples out = convert(*resampler, Samples(4000, level), 1);
        // Away from the edges, where the zeros around the sound are part of the filter.
        for (std::size_t i = 200; i + 200 < out.size(); ++i)
            ASSERT_NEAR(out[i], level, 1) << i;
    }
}

TEST(SincResampler, RefusesRatesItCannotConvert) {
    voice::SincResamplerFactory factory;
    EXPECT_EQ(factory(0, 48000, 2), nullptr);
    EXPECT_EQ(factory(-1, 48000, 2), nullptr);
    EXPECT_EQ(factory(std::nan(""), 48000, 2), nullptr);
    EXPECT_EQ(factory(INFINITY, 48000, 2), nullptr);
    EXPECT_EQ(factory(4'000'000'000.0, 48000, 2), nullptr);
    EXPECT_EQ(factory(22050, 48000, 0), nullptr);
    // A rate of a hertz or so is a file's business; it converts.
    EXPECT_NE(factory(1, 48000, 2), nullptr);
}

TEST(SincResampler, TheFarthestRatesStillEndWithTheRightLength) {
    // A hostile file may name any rate the resampler accepts; none may hang or run long.
    voice::SincResamplerFactory factory;
    for (const RateCase rates : {
             RateCase{1,             48000},
             RateCase{48000.0 * 250, 48000}
    }) {
        SCOPED_TRACE(rates.input_hz);
        auto resampler = factory(rates.input_hz, rates.output_hz, 1);
        ASSERT_NE(resampler, nullptr);
        const std::size_t frames = rates.input_hz < 10 ? 10 : 500'000;
        const Samples out = convert(*resampler, Samples(frames, 1000), 1);
        // The step between outputs has 32 fraction bits: a few frames in a million at most.
        const double expected = static_cast<double>(frames) * rates.output_hz / rates.input_hz;
        EXPECT_NEAR(static_cast<double>(out.size()), expected, 1.0 + expected * 1e-5);
    }
}

} // namespace
