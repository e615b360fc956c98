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

class AudioStream;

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
    void run(std::uint64_t seen);
    void store_status(std::uint16_t value);

    std::unique_ptr<host::PcmOutput> pcm_;
    host::ResamplerFactory make_resampler_;
    std::function<void()> on_status_change_;
    std::unique_ptr<AudioStream> stream_; // the audio thread's alone
    std::thread thread_;

    // The protocol between the key loop's thread (the caller of the driver operations) and
    // the audio thread, all of it under mutex_:
    // - the key loop writes source_ (start, end_loop), generation_, playing_, paused_, quit_
    //   and status_word_, and stores 0xFFFF (a start) and 0 (a stop, the end) in the word;
    // - the audio thread reads them, renders from source_, stores a marker's value and the 0
    //   of a sound played out, and clears playing_ when the current sound has been heard;
    // - the key loop reads source_ for the repeat check (in_endless_repeat).
    // The source reads the sound buffer, so once a stop has taken the lock the buffer is read
    // no more. The audio thread writes to the device with the lock let go, so a stop never
    // waits for the device.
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
