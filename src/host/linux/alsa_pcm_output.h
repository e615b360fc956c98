// The sound device on Linux: an ALSA playback PCM of interleaved signed 16-bit frames,
// 48000 Hz stereo when the device takes it, with short periods so that a key sounds at once.
#pragma once

#include "host/linux/timed_pcm_open.h"
#include "host/pcm_output.h"

#include <chrono>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace host {

class AlsaPcmOutput final : public PcmOutput {
public:
    explicit AlsaPcmOutput(std::string device_name);
    ~AlsaPcmOutput() override;
    AlsaPcmOutput(const AlsaPcmOutput &) = delete;
    AlsaPcmOutput &operator=(const AlsaPcmOutput &) = delete;

    void enter_writing_thread() override;
    bool open() override;
    void close() override;
    PcmConfig config() const override { return config_; }
    std::size_t write(std::span<const std::int16_t> samples) override;
    std::size_t write_silence(std::span<const std::int16_t> samples) override;
    std::size_t available_frames() override;
    std::size_t delay_frames() override;
    std::size_t take_back(std::size_t frames) override;
    bool takes_back() const override { return pcm_ != nullptr && rewinds_; }
    bool wakes_while_stopped() const override { return pcm_ != nullptr && wakes_stopped_; }
    void drop() override;
    bool failed() const override { return failed_; }
    bool open_timed_out() const override { return open_timed_out_; }

    // One line for the shell on why the last open failed, naming the device and ALSA's
    // error; empty when it opened.
    std::string open_failure() const;

private:
    // So many recoveries a second, counted from since; past them the device has failed.
    struct Ration {
        std::chrono::steady_clock::time_point since{};
        int used = 0;
        bool take(int per_second);
    };

    bool configure();
    std::size_t write_frames(std::span<const std::int16_t> samples);
    // Brings the stream back after err; false once the device counts as failed.
    bool recover(int err);

    std::string device_name_;
    TimedPcmOpen opener_;
    bool open_timed_out_ = false;
    snd_pcm_t *pcm_ = nullptr;
    PcmConfig config_;
    int open_error_ = 0;
    bool failed_ = false;
    // Recoveries are rationed: a device that fails again after every one has failed.
    Ration recoveries_;
    Ration silence_underruns_;
    bool silence_last_ = false;  // the newest frames written were silence
    bool rewinds_ = false;       // frames written can be taken back before they play
    bool wakes_stopped_ = false; // its client library polls its server while the stream stops
};

} // namespace host
