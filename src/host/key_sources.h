// The outside key sources of one keyboard, and the rule for their keys: they join the queue of
// typed keys whole, never as ESC (nothing from outside quits a show), and never past a bound.
#pragma once

#include "host/key_source.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace host {

// Key bytes waiting at most, typed and outside ones together, before outside keys are refused.
constexpr std::size_t MaxQueuedKeys = 4096;

// Appends the outside keys to the queue: an ESC is dropped, an extended key (0 and its scan
// code) is kept whole, and a 0 without its scan code is dropped.
void admit_outside_keys(std::span<const std::uint8_t> keys, std::deque<std::uint8_t> &queue);

class KeySources {
public:
    void add(KeySource &source) { sources_.push_back(&source); }
    std::size_t size() const { return sources_.size(); }
    int descriptor(std::size_t index) const { return sources_[index]->descriptor(); }
    // Takes what the source has into the queue, within the queue's bound.
    void collect(std::size_t index, std::deque<std::uint8_t> &queue);
    void collect_all(std::deque<std::uint8_t> &queue);
    void before_wait();

private:
    std::vector<KeySource *> sources_;
    std::vector<std::uint8_t> taken_;
};

} // namespace host
