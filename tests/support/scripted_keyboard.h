// A keyboard that hands out a prepared script of key bytes, for tests that drive the board
// by keys. Waiting past the script's end throws, so a test never hangs waiting for a key.
#pragma once

#include "host/key_sources.h"
#include "host/keyboard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace support {

class ScriptedKeyboard final : public host::Keyboard {
public:
    struct Exhausted : std::runtime_error {
        Exhausted() : std::runtime_error("scripted keyboard: no key left") {}
    };

    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(std::string_view keys) { push(keys); }

    void push(std::string_view keys);
    void push(std::uint8_t key) { keys_.push_back(key); }
    // An extended key: 0, then its scan code.
    void push_extended(std::uint8_t scan_code);

    // Called whenever a poll finds no key waiting: lets a test change the world (the
    // status word, the clock, more keys) while the code under test polls.
    std::function<void()> on_idle;
    // Called first when read_key finds no key waiting: the program would block there until
    // one comes, so a test may let time pass.
    std::function<void()> on_read_wait;
    // Called when a wait with a timeout finds no key and no wake-up: the time that passes
    // (a test system moves its clock on). Without it, such a wait ends the script.
    std::function<void(int timeout_ms)> on_timeout;

    bool key_waiting() override;
    std::uint8_t read_key() override;
    void wait_for_event() override;
    void wait_for_event_for(int timeout_ms) override;
    void wake() override {
        ++wakes;
        woken_ = true;
    }
    void bell() override { ++bells; }
    bool escape_stands_alone() override { return !escape_began_a_late_key; }
    // The terminal found the rest of a key's sequence after the last ESC.
    bool escape_began_a_late_key = false;

    // Outside sources, asked whenever the script has no key waiting, as the terminal's wait
    // asks them.
    void add_source(host::KeySource &source) { sources_.add(source); }

    std::size_t remaining() const { return keys_.size(); }
    // A wake-up is pending that no wait has taken yet.
    bool woken() const { return woken_; }
    std::size_t keys_read = 0;
    std::size_t polls = 0;
    std::size_t wakes = 0;
    std::size_t bells = 0;
    std::vector<int> timed_waits_ms; // every timeout asked for, in order

private:
    void refill();

    std::deque<std::uint8_t> keys_;
    host::KeySources sources_;
    bool woken_ = false;
};

} // namespace support
