// Band-limited sample-rate conversion for the audio thread: a windowed-sinc filter read from a
// table made once per cut-off, so that a fresh sound costs nothing to start and no call but the
// first allocates.
#pragma once

#include "host/resampler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace voice {

// The filter's impulse response at Phases + 1 evenly spaced offsets between two input frames;
// the offsets between them are interpolated.
class SincTable {
public:
    static constexpr std::size_t Phases = 256;

    // cutoff: the filter's half-amplitude point in cycles per input frame (at most 0.5).
    SincTable(std::size_t taps, double cutoff);

    std::size_t taps() const { return taps_; }
    // taps() coefficients for an output frame lying phase / Phases of a frame past the
    // centre tap; phase runs from 0 to Phases.
    const float *row(std::size_t phase) const { return &coefficients_[phase * taps_]; }

private:
    std::size_t taps_;
    std::vector<float> coefficients_;
};

class SincResampler final : public host::Resampler {
public:
    // Rows: the filter at each of `phases` offsets an output can take, where the rates'
    // ratio is a fraction of small terms (step / phases input frames an output); without
    // them the table's neighbouring rows are blended for each output.
    using Rows = std::vector<float>;
    SincResampler(std::shared_ptr<const SincTable> table, std::shared_ptr<const Rows> rows,
                  std::uint64_t phases, std::uint64_t step, unsigned channels);
    // Where the table is the one for rises in rate, which serves every input rate below the
    // output rate: the output rate, so that retune() can take any of them.
    void allow_retune(double output_rate_hz) { retune_output_hz_ = output_rate_hz; }

    host::ResampleResult process(std::span<const std::int16_t> input,
                                 std::span<std::int16_t> output) override;
    std::size_t flush(std::span<std::int16_t> output) override;
    void reset() override;
    // To a rate below the output rate, with the table's rows blended for each output.
    bool retune(double input_rate_hz) override;

private:
    void set_step(std::shared_ptr<const Rows> rows, std::uint64_t phases, std::uint64_t step);
    std::size_t take(std::span<const std::int16_t> input);
    std::size_t emit(std::span<std::int16_t> output, bool ending);
    void render(std::int16_t *out);
    void append_zeros(std::size_t frames);
    void compact();
    float *channel(unsigned c) { return &history_[c * capacity_]; }

    std::shared_ptr<const SincTable> table_;
    std::shared_ptr<const Rows> rows_;
    unsigned channels_;
    std::size_t half_;          // taps before the centre tap, and the zeros a sound starts on
    std::uint64_t phases_;      // offsets between two frames an output can take
    std::size_t step_frames_;   // input frames per output frame: whole frames,
    std::uint64_t step_phases_; // and offsets past them
    std::size_t centre_ = 0;    // the next output's centre frame in history_,
    std::uint64_t phase_ = 0;   // and its offset past it
    std::size_t input_end_ = 0; // the frame after the input in history_ once flushing
    std::size_t capacity_;      // frames history_ holds a channel
    std::size_t frames_ = 0;    // frames held in history_
    bool flushing_ = false;
    double retune_output_hz_ = 0; // 0: retune() is refused
    std::vector<float> history_;  // one run of frames a channel, so that each sum reads in order
    std::vector<float> weights_;  // the filter for the output being rendered
};

// A host::ResamplerFactory over sinc resamplers that share their tables: the table for rates
// below the output rate is the same for all of them, so it is made at most once.
class SincResamplerFactory {
public:
    std::unique_ptr<host::Resampler> operator()(double input_rate_hz, double output_rate_hz,
                                                unsigned channels);

private:
    std::unique_ptr<SincResampler> make(std::shared_ptr<const SincTable> table, double shrink,
                                        double step, unsigned channels);
    std::shared_ptr<const SincTable> table_for(double shrink);
    std::shared_ptr<const SincResampler::Rows> rows_for(double shrink, std::uint64_t phases);

    std::map<std::uint64_t, std::shared_ptr<const SincTable>> tables_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_ptr<const SincResampler::Rows>>
        rows_;
};

host::ResamplerFactory make_sinc_resampler_factory();

} // namespace voice
