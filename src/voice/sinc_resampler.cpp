#include "voice/sinc_resampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace voice {

namespace {

// 64 taps with a Kaiser window of beta 8.6, the transition band wholly inside the lower rate's
// half: images and aliases of every tone below that half at least 80 dB down, the passband
// flat (within 0.1 dB) to 85 % of it. More taps would widen the passband at more CPU a frame.
constexpr std::size_t BaseTaps = 64;
constexpr std::size_t MaxTaps = 1024;
constexpr double KaiserBeta = 8.6;
constexpr double Cutoff = 0.455;
// Past these ratios the conversion is no longer sound: the board plays such a file silently.
constexpr double MostInputPerOutput = 256.0;
constexpr double MostOutputPerInput = 1e6;
constexpr std::size_t CapacityFrames = 4096; // input frames held, beside the filter's own
// Without a fraction of small terms, positions keep 32 bits of a frame.
constexpr int FractionBits = 32;
constexpr std::uint64_t One = std::uint64_t{1} << FractionBits;
constexpr int PhaseBits = 8;
static_assert(SincTable::Phases == (std::size_t{1} << PhaseBits));
constexpr int BlendBits = FractionBits - PhaseBits;
// Most offsets whose filters are made in full beforehand (22222 Hz to 48 kHz takes 54).
constexpr std::uint64_t MostExactPhases = 1024;

double bessel_i0(double x) {
    // The power series converges fast for the arguments a window takes.
    double sum = 1.0;
    double term = 1.0;
    const double quarter_x2 = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-12; ++k) {
        term *= quarter_x2 / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

double windowed_sinc(double offset, double cutoff, double radius) {
    const double ratio = offset / radius;
    if (ratio <= -1.0 || ratio >= 1.0)
        return 0.0;
    const double x = 2.0 * cutoff * offset;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double window =
        bessel_i0(KaiserBeta * std::sqrt(1.0 - ratio * ratio)) / bessel_i0(KaiserBeta);
    return 2.0 * cutoff * sinc * window;
}

// Input frames per output in 32-bit fixed point, for the table's blended rows.
std::uint64_t blended_step(double step) {
    return static_cast<std::uint64_t>(std::llround(step * static_cast<double>(One)));
}

std::int16_t to_sample(float value) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(value, -32768.0f, 32767.0f)));
}

void blend_rows(const float *__restrict low, const float *__restrict high, float blend,
                float *__restrict out, std::size_t taps) {
    for (std::size_t k = 0; k < taps; k += 8)
        for (std::size_t j = 0; j < 8; ++j)
            out[k + j] = low[k + j] + blend * (high[k + j] - low[k + j]);
}

// Eight sums side by side, which the compiler turns into vector arithmetic.
float weighted_sum(const float *weights, const float *frames, std::size_t taps) {
    float sums[8] = {};
    for (std::size_t k = 0; k < taps; k += 8)
        for (std::size_t j = 0; j < 8; ++j)
            sums[j] += weights[k + j] * frames[k + j];
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) +
           ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

} // namespace

SincTable::SincTable(std::size_t taps, double cutoff)
    : taps_(taps), coefficients_((Phases + 1) * taps) {
    const auto half = static_cast<double>(taps / 2);
    for (std::size_t phase = 0; phase <= Phases; ++phase) {
        const double past = static_cast<double>(phase) / static_cast<double>(Phases);
        float *row = &coefficients_[phase * taps];
        double sum = 0.0;
        for (std::size_t k = 0; k < taps; ++k) {
            const double offset = static_cast<double>(k) - half + 1.0 - past;
            const double value = windowed_sinc(offset, cutoff, half);
            row[k] = static_cast<float>(value);
            sum += value;
        }
        // Every phase passes a constant unchanged, so no offset of the input ripples.
        for (std::size_t k = 0; k < taps; ++k)
            row[k] = static_cast<float>(row[k] / sum);
    }
}

SincResampler::SincResampler(std::shared_ptr<const SincTable> table,
                             std::shared_ptr<const Rows> rows, std::uint64_t phases,
                             std::uint64_t step, unsigned channels)
    : table_(std::move(table)), channels_(channels), half_(table_->taps() / 2),
      capacity_(CapacityFrames + table_->taps()), history_(capacity_ * channels),
      weights_(table_->taps()) {
    set_step(std::move(rows), phases, step);
}

void SincResampler::set_step(std::shared_ptr<const Rows> rows, std::uint64_t phases,
                             std::uint64_t step) {
    rows_ = std::move(rows);
    phases_ = std::max<std::uint64_t>(phases, 1);
    step = std::max<std::uint64_t>(step, 1);
    step_frames_ = static_cast<std::size_t>(step / phases_);
    step_phases_ = step % phases_;
    reset();
}

void SincResampler::reset() {
    // A sound starts on zeros, so its first frame is centred on its first output.
    frames_ = 0;
    append_zeros(half_);
    centre_ = half_;
    phase_ = 0;
    input_end_ = 0;
    flushing_ = false;
}

bool SincResampler::retune(double input_rate_hz) {
    if (!(retune_output_hz_ > 0) || !(input_rate_hz > 0) || !std::isfinite(input_rate_hz))
        return false;
    const double ratio = retune_output_hz_ / input_rate_hz;
    if (ratio < 1.0 || ratio > MostOutputPerInput)
        return false;
    set_step(nullptr, One, blended_step(input_rate_hz / retune_output_hz_));
    return true;
}

host::ResampleResult SincResampler::process(std::span<const std::int16_t> input,
                                            std::span<std::int16_t> output) {
    if (flushing_)
        return {};
    const std::size_t used = take(input);
    const std::size_t made = emit(output, false);
    // Room made by the frames just rendered takes more of the input at once.
    const std::size_t more = take(input.subspan(used * channels_));
    return {used + more, made + emit(output.subspan(made * channels_), false)};
}

std::size_t SincResampler::flush(std::span<std::int16_t> output) {
    if (!flushing_) {
        flushing_ = true;
        input_end_ = frames_;
    }
    compact();
    // Zeros after the input let the last frames' outputs see a whole filter.
    const std::size_t wanted = input_end_ + half_ + 1;
    append_zeros(std::min(wanted > frames_ ? wanted - frames_ : 0, capacity_ - frames_));
    return emit(output, true);
}

std::size_t SincResampler::take(std::span<const std::int16_t> input) {
    const std::size_t offered = input.size() / channels_;
    if (capacity_ - frames_ < offered)
        compact();
    const std::size_t frames = std::min(offered, capacity_ - frames_);
    for (unsigned c = 0; c < channels_; ++c) {
        float *to = channel(c) + frames_;
        for (std::size_t f = 0; f < frames; ++f)
            to[f] = static_cast<float>(input[f * channels_ + c]);
    }
    frames_ += frames;
    return frames;
}

std::size_t SincResampler::emit(std::span<std::int16_t> output, bool ending) {
    std::size_t made = 0;
    const std::size_t room = output.size() / channels_;
    while (made < room) {
        if ((ending && centre_ >= input_end_) || centre_ + half_ >= frames_)
            break;
        render(&output[made * channels_]);
        centre_ += step_frames_;
        phase_ += step_phases_;
        if (phase_ >= phases_) {
            phase_ -= phases_;
            ++centre_;
        }
        ++made;
    }
    return made;
}

void SincResampler::render(std::int16_t *out) {
    const std::size_t taps = table_->taps();
    const std::size_t first = centre_ + 1 - half_;
    const std::uint64_t fraction = phase_;
    if (rows_ != nullptr) {
        const float *row = &(*rows_)[fraction * taps];
        for (unsigned c = 0; c < channels_; ++c)
            out[c] = to_sample(weighted_sum(row, channel(c) + first, taps));
        return;
    }
    const std::size_t phase = static_cast<std::size_t>(fraction >> BlendBits);
    const float blend =
        static_cast<float>(fraction & ((std::uint64_t{1} << BlendBits) - 1)) / (1 << BlendBits);
    const float *low = table_->row(phase);
    const float *high = table_->row(phase + 1);
    float *weights = weights_.data();
    blend_rows(low, high, blend, weights, taps);
    for (unsigned c = 0; c < channels_; ++c)
        out[c] = to_sample(weighted_sum(weights, channel(c) + first, taps));
}

void SincResampler::append_zeros(std::size_t frames) {
    for (unsigned c = 0; c < channels_; ++c)
        std::fill_n(channel(c) + frames_, frames, 0.0f);
    frames_ += frames;
}

void SincResampler::compact() {
    // Frames before the next output's first tap are not read again.
    const std::size_t centre = centre_;
    const std::size_t needed_from =
        centre + 1 > half_ ? static_cast<std::size_t>(centre + 1 - half_) : 0;
    const std::size_t dropped = std::min(needed_from, frames_);
    if (dropped == 0)
        return;
    for (unsigned c = 0; c < channels_; ++c)
        std::copy(channel(c) + dropped, channel(c) + frames_, channel(c));
    frames_ -= dropped;
    centre_ -= dropped;
    if (flushing_)
        input_end_ -= std::min(dropped, input_end_);
}

std::unique_ptr<host::Resampler>
SincResamplerFactory::operator()(double input_rate_hz, double output_rate_hz, unsigned channels) {
    if (!(input_rate_hz > 0) || !(output_rate_hz > 0) || !std::isfinite(input_rate_hz) ||
        !std::isfinite(output_rate_hz) || channels == 0)
        return nullptr;
    const double ratio = output_rate_hz / input_rate_hz;
    if (ratio < 1.0 / MostInputPerOutput || ratio > MostOutputPerInput)
        return nullptr;
    const double shrink = std::min(ratio, 1.0);
    std::shared_ptr<const SincTable> table = table_for(shrink);
    const double step = input_rate_hz / output_rate_hz;
    auto made = make(table, shrink, step, channels);
    if (ratio >= 1.0)
        made->allow_retune(output_rate_hz);
    return made;
}

std::unique_ptr<SincResampler> SincResamplerFactory::make(std::shared_ptr<const SincTable> table,
                                                          double shrink, double step,
                                                          unsigned channels) {
    // The old files' rates are fractions of a megahertz: most meet the device's rate in a
    // fraction of small terms, whose every filter is made once instead of blended per output.
    for (std::uint64_t phases = 1; phases <= MostExactPhases; ++phases) {
        const double exact = step * static_cast<double>(phases);
        const double whole = std::round(exact);
        if (whole >= 1 && std::abs(exact - whole) <= 1e-9 * exact)
            return std::make_unique<SincResampler>(table, rows_for(shrink, phases), phases,
                                                   static_cast<std::uint64_t>(whole), channels);
    }
    return std::make_unique<SincResampler>(std::move(table), nullptr, One, blended_step(step),
                                           channels);
}

std::shared_ptr<const SincTable> SincResamplerFactory::table_for(double shrink) {
    // Every rise in rate filters at the input's own half rate: one table serves them all.
    const std::uint64_t key = std::bit_cast<std::uint64_t>(shrink);
    auto found = tables_.find(key);
    if (found != tables_.end())
        return found->second;
    // A fall in rate keeps the transition as narrow at the output rate: more taps.
    std::size_t taps = static_cast<std::size_t>(std::ceil(static_cast<double>(BaseTaps) / shrink));
    taps = std::min(MaxTaps, (taps + 7) / 8 * 8); // the sums take taps eight at a time
    auto table = std::make_shared<const SincTable>(taps, Cutoff * shrink);
    tables_.emplace(key, table);
    return table;
}

std::shared_ptr<const SincResampler::Rows> SincResamplerFactory::rows_for(double shrink,
                                                                          std::uint64_t phases) {
    const auto key = std::make_pair(std::bit_cast<std::uint64_t>(shrink), phases);
    auto found = rows_.find(key);
    if (found != rows_.end())
        return found->second;
    const std::shared_ptr<const SincTable> table = table_for(shrink);
    const std::size_t taps = table->taps();
    auto rows = std::make_shared<SincResampler::Rows>(phases * taps);
    for (std::uint64_t p = 0; p < phases; ++p) {
        // The same blend of the table's rows that an output would otherwise make.
        const double at = static_cast<double>(p) / static_cast<double>(phases) *
                          static_cast<double>(SincTable::Phases);
        const auto low = static_cast<std::size_t>(at);
        const auto blend = static_cast<float>(at - static_cast<double>(low));
        const float *a = table->row(low);
        const float *b = table->row(low + 1);
        for (std::size_t k = 0; k < taps; ++k)
            (*rows)[p * taps + k] = a[k] + blend * (b[k] - a[k]);
    }
    rows_.emplace(key, rows);
    return rows;
}

host::ResamplerFactory make_sinc_resampler_factory() {
    auto factory = std::make_shared<SincResamplerFactory>();
    return [factory](double input_rate_hz, double output_rate_hz, unsigned channels) {
        return (*factory)(input_rate_hz, output_rate_hz, channels);
    };
}

} // namespace voice
