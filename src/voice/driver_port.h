// The voice driver's entry point: one call per driver function number. The card's driver
// cannot run here, so the audio back end implements these; tests use a recording fake.
#pragma once

#include "host/file_system.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace voice {

class DriverPort {
public:
    virtual ~DriverPort() = default;
    virtual std::uint16_t set_port(std::uint16_t address) = 0;     // function 1
    virtual std::uint16_t set_interrupt(std::uint16_t number) = 0; // function 2
    // Function 3: 0 ready, 1 no card, 2 wrong address, 3 wrong interrupt.
    virtual std::uint16_t initialise() = 0;
    virtual std::uint16_t set_status_word(std::atomic<std::uint16_t> *word) = 0; // function 5
    // Function 6: the voice data from byte 26 of the sound buffer up to the last byte the last
    // load read, so that the back end never plays what the file did not hold. Returns at once;
    // output runs in the background.
    virtual std::uint16_t start_output(std::span<const std::byte> voice_data) = 0;
    // Function 8: returns once output has ended, the sound buffer is no longer read and the
    // status word is 0.
    virtual std::uint16_t stop_output() = 0;
    virtual std::uint16_t terminate() = 0;                  // function 9
    virtual std::uint16_t pause_output() = 0;               // function 10
    virtual std::uint16_t continue_output() = 0;            // function 11
    virtual std::uint16_t end_loop(std::uint16_t mode) = 0; // function 12
    // Whether output is inside a repeat that only function 12 or a stop can end. The card's
    // driver had no such question; macros wait on it while a sound loops.
    virtual bool in_endless_repeat() { return false; }
    // A start follows once the caller has read the sound's file: the back end may wake its
    // thread and its device meanwhile, so that the start does not wait for them. No card had
    // such a hint; nothing plays until the start.
    virtual void expect_output() {}
    // Plays a sound file of another format than the card's, decoded from the file as it
    // plays, with the status word of function 6. No card did this: 1 when the back end
    // cannot.
    virtual std::uint16_t start_stream(std::unique_ptr<host::ReadableFile> file) = 0;
    // Whether a streamed sound ended before its first frame (no reader took it, nothing in it
    // decoded) since the last call.
    virtual bool take_stream_failure() = 0;
    // Whether the last sound ended because the device failed and stayed failed (or a start
    // found no device), so that the board can say so; true once for each such end. No card
    // failed that way.
    virtual bool take_device_failure() = 0;
};

} // namespace voice
