// A keyboard that hands out a script of key bytes; once the script is used up, waiting for a
// key ends the program's run as the test's way out (it throws ScriptEnded).
#pragma once

#include "host/keyboard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

namespace testing_support {

struct ScriptEnded {};

class ScriptedKeyboard : public host::Keyboard {
public:
    void type(std::string_view bytes) {
        for (const char byte : bytes)
            keys_.push_back(static_cast<std::uint8_t>(byte));
    }
    void type_extended(std::uint8_t scan) {
        keys_.push_back(0);
        keys_.push_back(scan);
    }
    // Called each time the program waits with nothing in the script; may type more keys.
    std::function<void()> on_wait;

    bool key_waiting() override { return !keys_.empty(); }
    std::uint8_t read_key() override {
        while (keys_.empty())
            wait_for_event();
        const std::uint8_t key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void wait_for_event() override {
        ++waits;
        if (!keys_.empty())
            return;
        if (on_wait)
            on_wait();
        if (keys_.empty() && !woken_)
            throw ScriptEnded{};
        woken_ = false;
    }
    void wake() override { woken_ = true; }
    void bell() override { ++bells; }

    int bells = 0;
    int waits = 0;
    std::size_t pending() const { return keys_.size(); }

private:
    std::deque<std::uint8_t> keys_;
    bool woken_ = false;
};

} // namespace testing_support
