// A voice driver that records every call by its function number and plays nothing; the test
// sets function 3's answer and drives the status word as a real driver would.
#pragma once

#include "voice/driver_port.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testing_support {

class FakeDriver : public voice::DriverPort {
public:
    std::uint16_t set_port(std::uint16_t address) override { return log(1, address); }
    std::uint16_t set_interrupt(std::uint16_t number) override { return log(2, number); }
    std::uint16_t initialise() override {
        log(3);
        return init_result;
    }
    std::uint16_t set_status_word(std::atomic<std::uint16_t> *word) override {
        status_word = word;
        return log(5);
    }
    std::uint16_t start_output(std::span<const std::byte> voice_data) override {
        last_output = voice_data;
        if (status_word != nullptr && playing_on_start)
            status_word->store(0xFFFF);
        return log(6);
    }
    std::uint16_t stop_output() override {
        if (status_word != nullptr)
            status_word->store(0);
        return log(8);
    }
    std::uint16_t terminate() override { return log(9); }
    std::uint16_t pause_output() override { return log(10); }
    std::uint16_t continue_output() override { return log(11); }
    std::uint16_t end_loop(std::uint16_t mode) override { return log(12, mode); }

    struct Call {
        int function;
        std::uint16_t argument;
        bool operator==(const Call &) const = default;
    };
    std::vector<Call> calls;
    std::vector<int> functions() const {
        std::vector<int> numbers;
        for (const Call &call : calls)
            numbers.push_back(call.function);
        return numbers;
    }
    int count(int function) const {
        int n = 0;
        for (const Call &call : calls)
            n += call.function == function ? 1 : 0;
        return n;
    }

    std::uint16_t init_result = 0;
    // A started sound keeps the status word non-zero until stopped or finish() is called.
    bool playing_on_start = true;
    void finish() {
        if (status_word != nullptr)
            status_word->store(0);
    }
    std::atomic<std::uint16_t> *status_word = nullptr;
    std::span<const std::byte> last_output;

private:
    std::uint16_t log(int function, std::uint16_t argument = 0) {
        calls.push_back({function, argument});
        return 0;
    }
};

} // namespace testing_support
