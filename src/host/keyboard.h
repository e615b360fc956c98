// The keyboard side of the console as the old program saw it: DOS character codes, with an
// extended key arriving as 0 followed by its scan code. The terminal implements it; tests
// replace it with a scripted queue.
#pragma once

#include <cstdint>

namespace host {

constexpr std::uint8_t EscapeKey = 27;

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // True when a key byte is waiting; neither waits nor takes it.
    virtual bool key_waiting() = 0;
    // Waits for and takes the next key byte.
    virtual std::uint8_t read_key() = 0;
    // Waits until a key byte is waiting or wake() was called from any thread.
    virtual void wait_for_event() = 0;
    // As wait_for_event(), but returns after timeout_ms at the latest (a macro's next key).
    virtual void wait_for_event_for(int timeout_ms) = 0;
    // Safe from any thread: ends a wait_for_event() in progress or the next one.
    virtual void wake() = 0;
    virtual void bell() = 0;
    // Asked before an ESC ends the board: false when that ESC turns out to have begun a key
    // whose sequence came late, which the keyboard then drops.
    virtual bool escape_stands_alone() = 0;
};

} // namespace host
