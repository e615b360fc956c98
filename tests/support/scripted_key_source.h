// An outside key source that hands out what a test puts into it, as the control socket or a
// MIDI port would: whole requests, or nothing while there is no room for one.
#pragma once

#include "host/key_source.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace support {

class ScriptedKeySource final : public host::KeySource {
public:
    // One request: its keys arrive together.
    void push(std::string_view keys) { requests_.emplace_back(keys); }
    std::size_t waiting() const { return requests_.size(); }

    int descriptor() const override { return -1; }
    void take_keys(std::vector<std::uint8_t> &keys, std::size_t room) override {
        while (!requests_.empty() && requests_.front().size() <= room) {
            for (const char key : requests_.front())
                keys.push_back(static_cast<std::uint8_t>(key));
            room -= requests_.front().size();
            requests_.pop_front();
        }
    }

private:
    std::deque<std::string> requests_;
};

} // namespace support
