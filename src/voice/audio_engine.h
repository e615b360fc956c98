// The voice driver on a modern sound device: plays the voice data of function 6 on an audio
// thread of its own, through a PCM output and a resampler, keeping the status word as the card did.
#pragma once

#include "host/pcm_output.h"
#include "host/resampler.h"
#include "voice/driver_port.h"
#include "voice/frame_source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace voice {

// Interleaved frames of in_channels made into out_channels: a mono source goes to every
// channel, a mono device gets the mean, channels the source lacks stay silent.
void map_channels(std::span<const std::int16_t> in, unsigned in_channels,
                  std::span<std::int16_t> out, unsigned out_channels);

class AudioEngine final : public DriverPort {
public:
    // on_status_change runs on the audio thread after every status word store made there (a
    // marker passed, a sound played to its end). The stores that start_output, stop_output
    // and terminate make happen on the caller's thread and are not signalled.
    AudioEngine(std::unique_ptr<host::PcmOutput> pcm, host::ResamplerFactory make_resampler,
                std::unique_ptr<FrameSource> source, std::function<void()> on_status_change);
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
    std::uint16_t terminate() override;
    // 0 when done; 1 when there was nothing to pause, continue or end.
    std::uint16_t pause_output() override;
    std::uint16_t continue_output() override;
    std::uint16_t end_loop(std::uint16_t mode) override;
    bool in_endless_repeat() override;

private:
    class Stream;

    void run(std::uint64_t seen);
    void store_status(std::uint16_t value);

    std::unique_ptr<host::PcmOutput> pcm_;
    host::ResamplerFactory make_resampler_;
    std::function<void()> on_status_change_;
    std::unique_ptr<Stream> stream_;
    std::thread thread_;

    // Shared by the caller's thread and the audio thread. The source reads the sound buffer,
    // so it is only ever touched under the lock: once a stop has taken the lock, the buffer
    // is read no more.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<FrameSource> source_;
    std::atomic<std::uint16_t> *status_word_ = nullptr;
    std::uint64_t generation_ = 0; // counts starts and stops
    bool playing_ = false;
    bool paused_ = false;
    bool quit_ = false;
};

} // namespace voice
