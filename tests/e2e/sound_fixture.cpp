/*
 * Builds square wave sounds and measures how much of them reached a capture file. The sounds go
 * into the scratch directory, sonikeys_heard() launches the program with its output captured, and
 * loud_frames() can be polled while the program still plays.
 */
#include "sound_fixture.h"

#include "read_file.h"
#include "test_alsa_config.h"
#include "voc_builder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace e2e {

namespace {

// 1000000 / 22050 is about 45.35, and 256 - 45.35 rounds to 211.
constexpr std::uint8_t TimeConstant22050Hz = 211; // 256 - 1000000 / 22050, rounded

testing_support::Bytes square_wave(double seconds) {
    const auto count = static_cast<std::size_t>(std::lround(seconds * 22050));
    testing_support::Bytes samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // 25 samples high, then 25 low: a period of 50, about 440 Hz. Both levels lie 112 from the
        // midpoint 0x80.
        samples[i] = std::byte{(i / 25) % 2 == 0 ? std::uint8_t{0xF0} : std::uint8_t{0x10}};
    }
    return samples;
}

} // namespace

std::string square_wave_voc(double seconds) {
    using namespace testing_support;
    return as_string(testing_support::voc_file(
        {voc_sound(TimeConstant22050Hz, 0, square_wave(seconds)), voc_terminator()}));
}

std::string endless_square_wave_voc(double round_seconds) {
    using namespace testing_support;
    return as_string(testing_support::voc_file(
        {voc_repeat(0xFFFF), voc_sound(TimeConstant22050Hz, 0, square_wave(round_seconds)),
         voc_repeat_end(), voc_terminator()}));
}

Launch sonikeys_heard(const ScratchDir &dir, const std::filesystem::path &capture,
                      std::vector<std::string> args, std::map<std::string, std::string> env) {
    Launch launch = sonikeys(dir, std::move(args), std::move(env));
    // Drops the null device set by sonikeys(), and an AUDIODEV from env with it.
    launch.env.erase("AUDIODEV");
    launch.unset_env.push_back("AUDIODEV");
    launch.env["ALSA_CONFIG_PATH"] = SONIKEYS_TEST_ALSA_CONFIG;
    launch.env[SONIKEYS_TEST_ALSA_CAPTURE_ENV] = capture.string();
    return launch;
}

std::size_t loud_frames(const std::filesystem::path &capture) {
    const std::string bytes = support::read_file(capture).value_or("");
    constexpr int Loud = 8000; // the square wave's plateaus stand near full scale
    std::size_t count = 0;
    // Counts whole frames only, as the file may end mid-frame: 10 bytes give 2 frames.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        bool loud = false;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const auto low = static_cast<unsigned char>(bytes[at + 2 * channel]);
            const auto high = static_cast<unsigned char>(bytes[at + 2 * channel + 1]);
            // The cast restores the sign: bytes 00 90 make 0x9000, which becomes -28672 and counts
            // as loud.
            const auto sample = static_cast<std::int16_t>(low | high << 8);
            loud = loud || std::abs(sample) > Loud;
        }
        count += loud ? 1 : 0;
    }
    return count;
}

} // namespace e2e
