// The resamplers of the audio thread, one per input rate kept from sound to sound, so that a
// sound played again finds one ready and nothing is made or cleared before its first period.
#pragma once

#include "host/resampler.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace voice {

// Not thread-safe: the audio thread alone uses it. A spare per rate, made while the first one
// plays, lets a restart at the same rate start at once while the used one is cleared later.
// A stand-in that can take any rate (see prepare()) plays a rate's first sound, so that no
// resampler is made on a key; the rate's own is made by tidying.
class ResamplerPool {
public:
    static constexpr std::size_t DefaultKept = 8;
    static constexpr std::size_t DefaultPerRate = 2;

    ResamplerPool(host::ResamplerFactory factory, std::uint32_t output_rate_hz, unsigned channels,
                  std::size_t kept = DefaultKept, std::size_t per_rate = DefaultPerRate);

    // Makes the stand-in from a resampler for input_rate_hz, if that one can be retuned;
    // otherwise keeps it for that rate.
    void prepare(double input_rate_hz);
    // A clean resampler for input_rate_hz, marked in use; null when none can be made.
    // Rates are compared exactly: 22222.2 Hz and 22222 Hz are two resamplers.
    host::Resampler *acquire(double input_rate_hz);
    void release(host::Resampler *resampler);
    // Makes the resampler of a rate the stand-in took, clears one used resampler, or makes the
    // spare of a rate in use; false when there is nothing left to do.
    bool tidy_one();

private:
    struct Entry {
        double rate_hz;
        std::unique_ptr<host::Resampler> resampler;
        bool in_use;
        bool clean;
        std::uint64_t last_use;
    };

    std::size_t count(double rate_hz) const;
    host::Resampler *take(Entry &entry);
    void evict_oldest();
    bool add(double rate_hz, std::uint64_t last_use);
    host::Resampler *stand_in_for(double rate_hz);

    host::ResamplerFactory factory_;
    std::uint32_t output_rate_hz_;
    unsigned channels_;
    std::size_t kept_;
    std::size_t per_rate_;
    std::vector<Entry> entries_;
    std::uint64_t uses_ = 0;
    std::unique_ptr<host::Resampler> stand_in_;
    bool stand_in_used_ = false;
    std::vector<double> wanted_; // rates the stand-in played that have none of their own yet
};

} // namespace voice
