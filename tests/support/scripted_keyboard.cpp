#include "support/scripted_keyboard.h"

namespace support {

void ScriptedKeyboard::push(std::string_view keys) {
    for (const char key : keys)
        keys_.push_back(static_cast<std::uint8_t>(key));
}

void ScriptedKeyboard::push_extended(std::uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
}

void ScriptedKeyboard::refill() {
    if (keys_.empty() && on_idle)
        on_idle();
    if (keys_.empty())
        sources_.collect_all(keys_);
}

bool ScriptedKeyboard::key_waiting() {
    ++polls;
    refill();
    return !keys_.empty();
}

std::uint8_t ScriptedKeyboard::read_key() {
    // A read blocks until a key comes: an outside key the board drops (ESC) is waited past,
    // as long as the test's hooks bring something new.
    constexpr int MaxEmptyTries = 100;
    for (int tries = 0; keys_.empty(); ++tries) {
        if (tries == MaxEmptyTries)
            throw Exhausted();
        if (on_read_wait)
            on_read_wait();
        refill();
    }
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    ++keys_read;
    return key;
}

void ScriptedKeyboard::wait_for_event() {
    refill();
    if (!keys_.empty())
        return;
    if (!woken_)
        throw Exhausted();
    woken_ = false;
}

void ScriptedKeyboard::wait_for_event_for(int timeout_ms) {
    // A loop that never stops waiting with a timeout would hang the test: end it instead.
    constexpr std::size_t MaxTimedWaits = 100000;
    timed_waits_ms.push_back(timeout_ms);
    refill();
    if (!keys_.empty())
        return;
    if (woken_) {
        woken_ = false;
        return;
    }
    if (!on_timeout || timed_waits_ms.size() > MaxTimedWaits)
        throw Exhausted();
    on_timeout(timeout_ms);
}

} // namespace support
