// The device voctool plays on, watched: the audio engine rides out a failing device quietly,
// as the board must, but a play from the command line has to say that it was not heard.
#pragma once

#include "host/pcm_output.h"

#include <atomic>
#include <memory>

namespace voctool {

class WatchedPcmOutput final : public host::PcmOutput {
public:
    explicit WatchedPcmOutput(std::unique_ptr<host::PcmOutput> device)
        : device_(std::move(device)) {}

    // Whether the device failed, would not open again, or was closed (which the engine does
    // only to a failed or stalled device while a sound plays) before sound_over(); read from
    // any thread.
    bool ever_failed() const { return ever_failed_.load(); }
    void sound_over() { sound_over_ = true; }

    void enter_writing_thread() override { device_->enter_writing_thread(); }
    bool open() override {
        const bool opened = device_->open();
        if (!opened && opened_once_)
            ever_failed_ = true;
        opened_once_ = opened_once_ || opened;
        return opened;
    }
    void close() override {
        if (!sound_over_)
            ever_failed_ = true;
        device_->close();
    }
    host::PcmConfig config() const override { return device_->config(); }
    std::size_t write(std::span<const std::int16_t> samples) override {
        return watched(device_->write(samples));
    }
    std::size_t write_silence(std::span<const std::int16_t> samples) override {
        return watched(device_->write_silence(samples));
    }
    std::size_t available_frames() override { return watched(device_->available_frames()); }
    std::size_t delay_frames() override { return device_->delay_frames(); }
    std::size_t take_back(std::size_t frames) override { return device_->take_back(frames); }
    bool takes_back() const override { return device_->takes_back(); }
    bool wakes_while_stopped() const override { return device_->wakes_while_stopped(); }
    void drop() override { device_->drop(); }
    std::size_t drop_unheard() override { return device_->drop_unheard(); }
    bool failed() const override { return device_->failed(); }

private:
    std::size_t watched(std::size_t result) {
        if (device_->failed())
            ever_failed_ = true;
        return result;
    }

    std::unique_ptr<host::PcmOutput> device_;
    bool opened_once_ = false;
    std::atomic<bool> ever_failed_{false};
    std::atomic<bool> sound_over_{false};
};

} // namespace voctool
