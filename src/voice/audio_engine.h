// The voice driver on a modern sound device: plays the voice data of function 6 on an audio
// thread of its own, through a PCM output and a resampler, keeping the status word as the card did.
#pragma once

#include "host/pcm_output.h"
#include "host/resampler.h"
#include "voice/driver_port.h"
#include "voice/frame_source.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

namespace voice {

class AudioEngine final : public DriverPort {
public:
    // on_status_change runs on the audio thread after every status word store made there (a
    // marker passed, a sound played to its end or cut by a failed device). The stores that
    // start_output, stop_output and terminate make happen on the caller's thread and are not
    // signalled.
    // After a sound the stream keeps running this long, so that keys in a row find it live
    // (measured in bench_sound_server); then it stops, so that the device may sleep.
    static constexpr std::chrono::milliseconds DefaultGrace{3000};

    AudioEngine(std::unique_ptr<host::PcmOutput> pcm, host::ResamplerFactory make_resampler,
                std::unique_ptr<FrameSource> source, std::function<void()> on_status_change,
                std::chrono::milliseconds grace = DefaultGrace);
    ~AudioEngine() override;
    AudioEngine(const AudioEngine &) = delete;
    AudioEngine &operator=(const AudioEngine &) = delete;

    // The device is chosen by the PCM output: address and interrupt mean nothing here.
    std::uint16_t set_port(std::uint16_t address) override;
    std::uint16_t set_interrupt(std::uint16_t number) override;
    // Opens the PCM: 0 when it opened, 1 (no card) when it cannot be.
    std::uint16_t initialise() override;
    std::uint16_t set_status_word(std::atomic<std::uint16_t> *word) override;
    std::uint16_t start_output(std::span<const std::byte> voice_data) override;
    std::uint16_t stop_output() override;
    // Waits on the device 300 ms at most: an audio thread that a device holds in a write any
    // longer is let go, and the PCM is left to it.
    std::uint16_t terminate() override;
    // 0 when done; 1 when there was nothing to pause, continue or end.
    std::uint16_t pause_output() override;
    std::uint16_t continue_output() override;
    std::uint16_t end_loop(std::uint16_t mode) override;
    bool in_endless_repeat() override;
    void expect_output() override;
    std::uint16_t start_stream(std::unique_ptr<host::ReadableFile> file) override;
    bool take_stream_failure() override;
    bool take_device_failure() override;

private:
    struct Core;
    static void run(Core &core, std::uint64_t seen);
    // Starts the sound that start_source hands the source: false when it took none.
    template <class StartSource> std::uint16_t start(StartSource &&start_source);

    // Shared with the audio thread, which keeps it alive past the engine if a device holds it.
    std::shared_ptr<Core> core_;
    std::thread thread_;
    bool abandoned_ = false; // the audio thread was let go with the PCM
};

} // namespace voice
