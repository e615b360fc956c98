// A voice driver that plays nothing: it logs every call by driver function number, answers
// with results a test sets, and drives the status word the way the card's driver does.
#pragma once

#include "voice/driver_port.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace support {

class FakeDriver final : public voice::DriverPort {
public:
    // A stream start is logged under this number, which no card's function has.
    static constexpr int StreamFunction = 100;
    struct Call {
        int function;
        std::uint16_t argument; // 0 for functions without one
        bool operator==(const Call &) const = default;
    };

    std::vector<Call> calls;
    // results[f] is what function f returns; results[3] is the initialisation's outcome.
    std::array<std::uint16_t, StreamFunction + 1> results{};
    // What starting output writes to the status word; stopping writes 0.
    std::uint16_t playing_status = 0xFFFF;
    std::size_t last_voice_bytes = 0;
    const std::byte *last_voice_data = nullptr;
    // Whether the sound is inside a repeat without end; stopping and ending the loop
    // (function 12) clear it, as the sound then plays on past its repeat.
    bool endless_repeat = false;
    // Called after every start of output, once the status word is set.
    std::function<void()> on_start_output;
    // The streams started, each file's bytes read whole (empty when it could not be read).
    std::vector<std::string> streamed_files;
    // What the next take_stream_failure() answers.
    bool stream_failure = false;
    // What the next take_device_failure() answers.
    bool device_failure = false;

    // As if the sound had reached this state on its own (0: it ended).
    void set_status(std::uint16_t value);
    std::uint16_t status() const;
    std::size_t count(int function) const;
    std::vector<int> functions() const;

    std::uint16_t set_port(std::uint16_t address) override { return log(1, address); }
    std::uint16_t set_interrupt(std::uint16_t number) override { return log(2, number); }
    std::uint16_t initialise() override { return log(3); }
    std::uint16_t set_status_word(std::atomic<std::uint16_t> *word) override;
    std::uint16_t start_output(std::span<const std::byte> voice_data) override;
    std::uint16_t stop_output() override;
    std::uint16_t terminate() override { return log(9); }
    std::uint16_t pause_output() override { return log(10); }
    std::uint16_t continue_output() override { return log(11); }
    std::uint16_t end_loop(std::uint16_t mode) override;
    bool in_endless_repeat() override { return endless_repeat; }
    std::uint16_t start_stream(std::unique_ptr<host::ReadableFile> file) override;
    bool take_stream_failure() override { return std::exchange(stream_failure, false); }
    bool take_device_failure() override { return std::exchange(device_failure, false); }

private:
    std::uint16_t log(int function, std::uint16_t argument = 0);
    std::atomic<std::uint16_t> *word_ = nullptr;
};

} // namespace support
