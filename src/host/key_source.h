// A source of key presses from outside the terminal (the control socket, a MIDI port). Each
// is one descriptor in the key loop's one wait, and hands over DOS key codes for the queue
// the terminal fills, so that the board treats its keys as typed ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class KeySource {
public:
    virtual ~KeySource() = default;
    // Readable whenever the source may have keys or work; -1 when there is nothing to watch.
    virtual int descriptor() const = 0;
    // Never blocks. Appends the keys that arrived, each whole (an extended key as 0 and its
    // scan code), and no more than room bytes: a source that cannot hand a request over whole
    // refuses it rather than cut it.
    virtual void take_keys(std::vector<std::uint8_t> &keys, std::size_t room) = 0;
    // Called each time the key loop is about to sleep: the board's state may have changed.
    virtual void before_wait() {}
};

} // namespace host
