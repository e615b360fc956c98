/*
 * Converts interleaved 16-bit samples through one libsoxr stream, owned by the object the factory
 * returns. Each process call continues from the filter state the last one left; flush then draws
 * out the delayed tail, and reset must come before a new signal.
 */
#include "host/linux/soxr_resampler.h"

#include <soxr.h>

namespace host {

namespace {

class SoxrResampler final : public Resampler {
public:
    SoxrResampler(soxr_t soxr, unsigned channels) : soxr_(soxr), channels_(channels) {}
    ~SoxrResampler() override { soxr_delete(soxr_); }
    SoxrResampler(const SoxrResampler &) = delete;
    SoxrResampler &operator=(const SoxrResampler &) = delete;

    ResampleResult process(std::span<const std::int16_t> input,
                           std::span<std::int16_t> output) override {
        std::size_t used = 0;
        std::size_t made = 0;
        // An empty input must not read as the end of input, which a null pointer means.
        static const std::int16_t nothing = 0;
        const std::int16_t *in = input.empty() ? &nothing : input.data();
        // libsoxr counts samples per channel: 960 values in stereo are offered as 480, and used
        // and made come back in the same unit. It may take less than offered when the output is
        // full.
        if (soxr_process(soxr_, in, input.size() / channels_, &used, output.data(),
                         output.size() / channels_, &made) != nullptr)
            return {};
        return {used, made};
    }

    std::size_t flush(std::span<std::int16_t> output) override {
        std::size_t made = 0;
        // The null input declares the end of the signal. Both a drained stream and a libsoxr error
        // give 0.
        if (soxr_process(soxr_, nullptr, 0, nullptr, output.data(), output.size() / channels_,
                         &made) != nullptr)
            return 0;
        return made;
    }

    void reset() override { soxr_clear(soxr_); }

private:
    soxr_t soxr_;
    unsigned channels_;
};

} // namespace

std::unique_ptr<Resampler> make_soxr_resampler(double input_rate_hz, double output_rate_hz,
                                               unsigned channels) {
    if (input_rate_hz <= 0 || output_rate_hz <= 0 || channels == 0)
        return nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags = SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t soxr =
        soxr_create(input_rate_hz, output_rate_hz, channels, &error, &io, &quality, &runtime);
    if (soxr == nullptr || error != nullptr) {
        soxr_delete(soxr);
        return nullptr;
    }
    return std::make_unique<SoxrResampler>(soxr, channels);
}

} // namespace host
