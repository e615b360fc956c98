#include "voice/resampler_pool.h"

#include <algorithm>
#include <utility>

namespace voice {

ResamplerPool::ResamplerPool(host::ResamplerFactory factory, std::uint32_t output_rate_hz,
                             unsigned channels, std::size_t kept, std::size_t per_rate)
    : factory_(std::move(factory)), output_rate_hz_(output_rate_hz), channels_(channels),
      kept_(std::max<std::size_t>(1, kept)), per_rate_(std::max<std::size_t>(1, per_rate)) {
    entries_.reserve(kept_);
}

void ResamplerPool::prepare(double input_rate_hz) {
    if (stand_in_ != nullptr || !factory_)
        return;
    std::unique_ptr<host::Resampler> made = factory_(input_rate_hz, output_rate_hz_, channels_);
    if (made == nullptr)
        return;
    // Retuning to its own rate is the test of whether this resampler can serve other rates.
    if (made->retune(input_rate_hz))
        stand_in_ = std::move(made);
    else if (count(input_rate_hz) == 0 && entries_.size() < kept_)
        entries_.push_back({input_rate_hz, std::move(made), false, true, 0}); // kept for its rate
}

host::Resampler *ResamplerPool::acquire(double input_rate_hz) {
    ++uses_;
    std::size_t same_rate = 0;
    Entry *dirty = nullptr;
    for (Entry &entry : entries_) {
        if (entry.rate_hz != input_rate_hz)
            continue;
        ++same_rate;
        if (entry.in_use)
            continue;
        if (entry.clean)
            return take(entry);
        // Only remembered for now, as a clean one may still follow.
        dirty = &entry;
    }
    // Every resampler this rate may have is made: clearing one here beats making another.
    if (dirty != nullptr && same_rate >= per_rate_) {
        dirty->resampler->reset();
        return take(*dirty);
    }
    if (same_rate == 0)
        if (host::Resampler *stand_in = stand_in_for(input_rate_hz))
            return stand_in;
    if (!add(input_rate_hz, 0))
        return nullptr;
    // add appends, so the new entry is last even after an eviction; take then replaces the 0 with
    // the current use.
    return take(entries_.back());
}

host::Resampler *ResamplerPool::stand_in_for(double rate_hz) {
    if (stand_in_ == nullptr || stand_in_used_ || !stand_in_->retune(rate_hz))
        return nullptr;
    stand_in_used_ = true;
    if (std::find(wanted_.begin(), wanted_.end(), rate_hz) == wanted_.end())
        wanted_.push_back(rate_hz);
    return stand_in_.get();
}

bool ResamplerPool::add(double rate_hz, std::uint64_t last_use) {
    if (!factory_)
        return false;
    std::unique_ptr<host::Resampler> made = factory_(rate_hz, output_rate_hz_, channels_);
    if (made == nullptr)
        return false;
    // Evicting only after the factory succeeded means a failure costs no kept resampler.
    if (entries_.size() >= kept_)
        evict_oldest();
    entries_.push_back({rate_hz, std::move(made), false, true, last_use});
    return true;
}

void ResamplerPool::release(host::Resampler *resampler) {
    if (resampler != nullptr && resampler == stand_in_.get())
        stand_in_used_ = false;
    for (Entry &entry : entries_)
        if (entry.resampler.get() == resampler)
            entry.in_use = false;
}

bool ResamplerPool::tidy_one() {
    while (!wanted_.empty()) {
        const double rate_hz = wanted_.back();
        wanted_.pop_back();
        // An acquire may have made this rate's own meanwhile, hence the count. Passing uses_ ranks
        // the new entry as recent, so it is not the next one evicted.
        if (count(rate_hz) == 0 && add(rate_hz, uses_))
            return true;
    }
    for (Entry &entry : entries_) {
        if (!entry.in_use && !entry.clean) {
            entry.resampler->reset();
            entry.clean = true;
            return true;
        }
    }
    for (const Entry &entry : entries_) {
        // Unlike a wanted rate, a spare is made only while there is room, so it pushes nothing
        // out.
        if (entry.in_use && count(entry.rate_hz) < per_rate_ && entries_.size() < kept_ &&
            factory_) {
            return add(entry.rate_hz, uses_);
        }
    }
    return false;
}

std::size_t ResamplerPool::count(double rate_hz) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [rate_hz](const Entry &entry) { return entry.rate_hz == rate_hz; }));
}

host::Resampler *ResamplerPool::take(Entry &entry) {
    entry.in_use = true;
    entry.clean = false;
    entry.last_use = uses_;
    return entry.resampler.get();
}

// Entries in use are passed over because callers hold their pointers. If all are in use nothing is
// erased, and the pool grows past kept_.
void ResamplerPool::evict_oldest() {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (!it->in_use && (oldest == entries_.end() || it->last_use < oldest->last_use))
            oldest = it;
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

} // namespace voice
