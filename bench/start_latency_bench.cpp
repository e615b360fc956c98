// How long a key waits for its sound: from start_output() to the first frame of the new sound
// handed to the PCM, over repeated starts made as PLAYSOUND makes them (stop the sound that
// plays, then start), on several devices and for a sound that needs resampling and one
// that does not.
#include "host/linux/alsa_pcm_output.h"
#include "voc_builder.h"
#include "voice/audio_engine.h"
#include "voice/frame_source.h"
#include "voice/sinc_resampler.h"

#include "timing_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::byte>;
constexpr int Starts = 200;

// Passes everything on, noting when the first frames of sound arrive once armed: the engine
// writes silence between sounds, and the old sound's frames stop at the start.
class TimedPcm final : public host::PcmOutput {
public:
    explicit TimedPcm(std::unique_ptr<host::PcmOutput> inner) : inner_(std::move(inner)) {}

    void arm() {
        first_write_.store({});
        armed_ = true;
    }
    Clock::time_point first_write() const { return first_write_.load(); }

    bool open() override { return inner_->open(); }
    void close() override { inner_->close(); }
    host::PcmConfig config() const override { return inner_->config(); }
    std::size_t write(std::span<const std::int16_t> samples) override {
        if (armed_ && std::any_of(samples.begin(), samples.end(),
                                  [](std::int16_t sample) { return sample != 0; })) {
            first_write_.store(Clock::now());
            armed_ = false;
        }
        return inner_->write(samples);
    }
    std::size_t available_frames() override { return inner_->available_frames(); }
    std::size_t delay_frames() override { return inner_->delay_frames(); }
    std::size_t take_back(std::size_t frames) override { return inner_->take_back(frames); }
    void drop() override { inner_->drop(); }

private:
    std::unique_ptr<host::PcmOutput> inner_;
    std::atomic<bool> armed_{false};
    std::atomic<Clock::time_point> first_write_{};
};

// A device in the process itself that takes every frame at once: what the engine alone costs.
class InstantPcm final : public host::PcmOutput {
public:
    bool open() override { return true; }
    void close() override {}
    host::PcmConfig config() const override { return {48000, 2, 240, 960}; }
    std::size_t write(std::span<const std::int16_t> samples) override { return samples.size() / 2; }
    std::size_t available_frames() override { return 960; }
    std::size_t delay_frames() override { return 0; }
    void drop() override {}
};

// Voice data only (no file header), half a second of a 440 Hz tone.
Bytes tone_48k_stereo() {
    Bytes samples;
    for (int i = 0; i < 24000; ++i) {
        const auto sample = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 48000.0)));
        for (int channel = 0; channel < 2; ++channel) {
            samples.push_back(std::byte(sample & 0xFF));
            samples.push_back(std::byte(sample >> 8));
        }
    }
    return testing_support::voc_data({testing_support::voc_sound_new(48000, 16, 2, 0x0004, samples),
                                      testing_support::voc_terminator()});
}

// Half a second of unsigned 8-bit mono at 1000000 / (256 - time_constant) Hz (211: 22222 Hz,
// 165: 10989 Hz), the kind of sound the board plays.
Bytes tone_mono_u8(std::uint8_t time_constant) {
    const double rate_hz = 1e6 / (256 - time_constant);
    Bytes samples;
    for (int i = 0; i < static_cast<int>(rate_hz / 2); ++i)
        samples.push_back(std::byte(
            static_cast<std::uint8_t>(128 + 60 * std::sin(2 * 3.14159265 * 440 * i / rate_hz))));
    return testing_support::voc_data(
        {testing_support::voc_sound(time_constant, 0, samples), testing_support::voc_terminator()});
}

struct Figures {
    double first_ms = -1; // the first start, which meets the sound's rate for the first time
    double median_ms = 0;
    double p99_ms = 0;
    double max_ms = 0;
    int missed = 0;
};

Figures time_starts(std::unique_ptr<host::PcmOutput> device, const Bytes &voice_data) {
    auto timed = std::make_unique<TimedPcm>(std::move(device));
    TimedPcm *pcm = timed.get();
    voice::AudioEngine engine(std::move(timed), voice::make_sinc_resampler_factory(),
                              voice::make_voc_frame_source(), {});
    std::atomic<std::uint16_t> word{0};
    Figures figures;
    if (engine.initialise() != 0) {
        figures.missed = Starts;
        return figures;
    }
    engine.set_status_word(&word);
    // Let the audio thread settle first, as the board has before its first key.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto wait_for_first_write = [&](Clock::time_point started) -> std::optional<double> {
        const auto limit = started + std::chrono::seconds(1);
        while (pcm->first_write() == Clock::time_point{} && Clock::now() < limit)
            std::this_thread::yield();
        if (pcm->first_write() == Clock::time_point{})
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(pcm->first_write() - started).count();
    };
    pcm->arm();
    if (const auto first = wait_for_first_write([&] {
            const auto started = Clock::now();
            engine.start_output(voice_data);
            return started;
        }()))
        figures.first_ms = *first;
    else
        ++figures.missed;
    std::vector<double> waits_ms;
    for (int i = 0; i < Starts; ++i) {
        // Starts land anywhere in the period the audio thread is in.
        std::this_thread::sleep_for(std::chrono::microseconds(10000 + (i * 737) % 5000));
        // The old sound's fade is written by then; only the new sound's frames count.
        if (word.load() != 0)
            engine.stop_output();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pcm->arm();
        const auto started = Clock::now();
        engine.start_output(voice_data);
        if (const auto wait = wait_for_first_write(started))
            waits_ms.push_back(*wait);
        else
            ++figures.missed;
    }
    engine.terminate();
    if (waits_ms.empty())
        return figures;
    std::sort(waits_ms.begin(), waits_ms.end());
    figures.median_ms = waits_ms[waits_ms.size() / 2];
    figures.p99_ms = waits_ms[std::min(waits_ms.size() - 1, waits_ms.size() * 99 / 100)];
    figures.max_ms = waits_ms.back();
    return figures;
}

} // namespace

int main() {
    // The timing PCM paces like a card; null and it come from its own configuration.
    setenv("ALSA_CONFIG_PATH", testkit::timing_alsa_config().c_str(), 1);
    struct Device {
        const char *name;
        std::function<std::unique_ptr<host::PcmOutput>()> make;
    };
    const std::vector<Device> devices{
        {"in-process, no ALSA", [] { return std::make_unique<InstantPcm>(); }               },
        {"ALSA null",           [] { return std::make_unique<host::AlsaPcmOutput>("null"); }},
        {"ALSA timing plugin",
         [] { return std::make_unique<host::AlsaPcmOutput>(testkit::TimingDevice); }        },
    };
    const struct {
        const char *name;
        Bytes data;
    } sounds[] = {
        {"48000 Hz s16 stereo",          tone_48k_stereo()},
        {"22222 Hz u8 mono (resampled)", tone_mono_u8(211)},
        {"10989 Hz u8 mono (resampled)", tone_mono_u8(165)},
    };

    std::printf("start_output() to the new sound's first frame handed to the PCM: the first start "
                "of a fresh engine, then %d starts (stop, 20 ms, then start, as a key after a key "
                "does)\n\n",
                Starts);
    std::printf("%-22s %-30s %9s %10s %10s %10s %7s\n", "device", "sound", "first ms", "median ms",
                "p99 ms", "max ms", "missed");
    for (const Device &device : devices) {
        for (const auto &sound : sounds) {
            const Figures f = time_starts(device.make(), sound.data);
            std::printf("%-22s %-30s %9.3f %10.3f %10.3f %10.3f %7d\n", device.name, sound.name,
                        f.first_ms, f.median_ms, f.p99_ms, f.max_ms, f.missed);
        }
    }
    return 0;
}
