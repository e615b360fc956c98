/*
 * Moves key bytes from the outside sources into the queue of typed keys; each batch lands in a
 * scratch buffer first and passes a filter before it joins the queue.
 */
#include "host/key_sources.h"
#include "host/keyboard.h"

namespace host {

void admit_outside_keys(std::span<const std::uint8_t> keys, std::deque<std::uint8_t> &queue) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0) {
            if (i + 1 < keys.size()) {
                queue.push_back(0);
                queue.push_back(keys[++i]);
            }
        } else if (keys[i] != EscapeKey) {
            queue.push_back(keys[i]);
        }
    }
}

void KeySources::collect(std::size_t index, std::deque<std::uint8_t> &queue) {
    taken_.clear();
    // Unsigned subtraction would wrap on a queue already past the bound, hence the 0; with 4090
    // bytes waiting a source may add 6.
    const std::size_t room = queue.size() < MaxQueuedKeys ? MaxQueuedKeys - queue.size() : 0;
    sources_[index]->take_keys(taken_, room);
    admit_outside_keys(taken_, queue);
}

void KeySources::collect_all(std::deque<std::uint8_t> &queue) {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        collect(i, queue);
}

void KeySources::before_wait() {
    for (KeySource *source : sources_)
        source->before_wait();
}

} // namespace host
