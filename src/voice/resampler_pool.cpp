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
        dirty = &entry;
    }
    // Every resampler this rate may have is made: clearing one here beats making another.
    if (dirty != nullptr && same_rate >= per_rate_) {
        dirty->resampler->reset();
        return take(*dirty);
    }
    if (!factory_)
        return nullptr;
    std::unique_ptr<host::Resampler> made = factory_(input_rate_hz, output_rate_hz_, channels_);
    if (made == nullptr)
        return nullptr;
    if (entries_.size() >= kept_)
        evict_oldest();
    entries_.push_back({input_rate_hz, std::move(made), false, true, 0});
    return take(entries_.back());
}

void ResamplerPool::release(host::Resampler *resampler) {
    for (Entry &entry : entries_)
        if (entry.resampler.get() == resampler)
            entry.in_use = false;
}

bool ResamplerPool::tidy_one() {
    for (Entry &entry : entries_) {
        if (!entry.in_use && !entry.clean) {
            entry.resampler->reset();
            entry.clean = true;
            return true;
        }
    }
    for (const Entry &entry : entries_) {
        if (entry.in_use && count(entry.rate_hz) < per_rate_ && entries_.size() < kept_ &&
            factory_) {
            const double rate_hz = entry.rate_hz;
            std::unique_ptr<host::Resampler> spare = factory_(rate_hz, output_rate_hz_, channels_);
            if (spare == nullptr)
                return false;
            entries_.push_back({rate_hz, std::move(spare), false, true, uses_});
            return true;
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

void ResamplerPool::evict_oldest() {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (!it->in_use && (oldest == entries_.end() || it->last_use < oldest->last_use))
            oldest = it;
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

} // namespace voice
