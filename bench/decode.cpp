// Decoding speed: source frames per second of the VOC player for every codec, alone and with
// the resampling to the device's 48000 Hz stereo that the audio thread adds, beside sox
// decoding the same file to raw PCM, alone and with its own rate conversion, in the same run.
#include "bench_support.h"
#include "host/linux/soxr_resampler.h"
#include "sonikeys_fixture.h"
#include "support/voc_builder.h"
#include "voice/audio_stream.h"
#include "voice/voc_player.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t SourceRateHz = 22050;
constexpr std::uint32_t DeviceRateHz = 48000;
constexpr unsigned DeviceChannels = 2;
constexpr std::size_t ChunkFrames = 256; // what the audio thread asks of the player at a time
constexpr int Runs = 5;

std::size_t frames_wanted() {
    const char *text = std::getenv("BENCH_DECODE_FRAMES");
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? static_cast<std::size_t>(value) : 8'000'000;
}

std::vector<std::byte> read_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *begin = reinterpret_cast<const std::byte *>(text.data());
    return {begin, begin + text.size()};
}

template <typename Work> double median_seconds(Work work) {
    std::vector<double> seconds;
    for (int run = 0; run < Runs; ++run) {
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return bench::summarise(seconds).median;
}

std::size_t decode_only(std::span<const std::byte> voice_data) {
    voice::VocPlayer player;
    player.start(voice_data);
    std::vector<std::int16_t> out(4096 * 2);
    std::size_t frames = 0;
    while (const std::size_t got = player.render(out))
        frames += got;
    return frames;
}

// As the audio thread does it: chunks from the player, made stereo, through libsoxr.
std::size_t decode_and_resample(std::span<const std::byte> voice_data) {
    voice::VocPlayer player;
    player.start(voice_data);
    const auto resampler =
        host::make_soxr_resampler(player.format().sample_rate_hz, DeviceRateHz, DeviceChannels);
    std::vector<std::int16_t> rendered(ChunkFrames * 2);
    std::vector<std::int16_t> stereo(ChunkFrames * DeviceChannels);
    std::vector<std::int16_t> converted(4096 * DeviceChannels);
    std::size_t frames = 0;
    for (;;) {
        const unsigned channels = player.format().channels;
        const std::size_t got = player.render(std::span(rendered).first(ChunkFrames * channels));
        if (got == 0)
            break;
        frames += got;
        voice::map_channels(std::span(rendered).first(got * channels), channels, stereo,
                            DeviceChannels);
        std::span<const std::int16_t> input = std::span(stereo).first(got * DeviceChannels);
        while (!input.empty()) {
            const host::ResampleResult result = resampler->process(input, converted);
            input = input.subspan(result.input_frames_used * DeviceChannels);
        }
    }
    while (resampler->flush(converted) > 0) {
    }
    return frames;
}

double sox_seconds(const std::filesystem::path &file, const std::vector<std::string> &extra) {
    std::vector<std::string> argv = {
        "sox", "-V1", "-D", file.string(), "-t", "raw", "-e", "signed-integer", "-b", "16"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("/dev/null");
    return median_seconds([&] { bench::wait_for(bench::spawn(argv, {})); });
}

std::vector<std::byte> noise_bytes(std::size_t count) {
    std::vector<std::byte> out(count);
    std::uint32_t state = 12345;
    for (std::byte &b : out) {
        state = state * 1664525u + 1013904223u;
        b = std::byte(state >> 24);
    }
    return out;
}

// 4-bit ADPCM codes of the smallest steps in either direction: a signal that stays in range,
// where random codes would drive the predictor to full scale.
std::vector<std::byte> small_adpcm_steps(std::size_t count) {
    constexpr std::array<unsigned, 4> Small = {0x0, 0x1, 0x8, 0x9};
    std::vector<std::byte> out = noise_bytes(count);
    for (std::byte &b : out) {
        const auto value = static_cast<unsigned>(b);
        b = std::byte(Small[value & 3] | Small[(value >> 2) & 3] << 4);
    }
    return out;
}

struct Codec {
    std::string name;
    std::filesystem::path file;
    bool sox_reads = true;
};

std::string mfps(double frames, double seconds) {
    return seconds > 0 ? bench::fixed(frames / seconds / 1e6, 1) : "n/a";
}

} // namespace

int main() {
    const std::size_t frames = frames_wanted();
    e2e::ScratchDir dir;
    const voice::PcmAudio tone =
        bench::sine_wave(SourceRateHz, static_cast<double>(frames) / SourceRateHz);
    std::vector<Codec> codecs;
    const auto written = [&](std::string name, voice::VocCodec codec) {
        const auto path = dir.path() / (name + ".VOC");
        bench::write_voc(path, tone, codec);
        codecs.push_back({std::move(name), path});
    };
    written("8-bit unsigned PCM (type 1)", voice::VocCodec::Unsigned8);
    written("16-bit signed PCM (type 9)", voice::VocCodec::Signed16);
    written("Creative ADPCM 4-bit (type 1)", voice::VocCodec::Adpcm4);
    written("Creative ADPCM 2.6-bit (type 1)", voice::VocCodec::Adpcm3);
    written("Creative ADPCM 2-bit (type 1)", voice::VocCodec::Adpcm2);
    const auto built = [&](std::string name, std::uint16_t format, std::uint8_t bits,
                           std::vector<std::byte> data, bool sox_reads) {
        const auto path = dir.path() / (name + ".VOC");
        bench::write_file(
            path, testing_support::voc_file({testing_support::voc_sound_new(
                                                 SourceRateHz, bits, 1, format, std::move(data)),
                                             testing_support::voc_terminator()},
                                            0x0114));
        codecs.push_back({std::move(name), path, sox_reads});
    };
    built("A-law (type 9)", 0x0006, 8, noise_bytes(frames), true);
    built("mu-law (type 9)", 0x0007, 8, noise_bytes(frames), true);
    built("Creative 16-bit to 4-bit ADPCM (type 9, format 0x0200)", 0x0200, 4,
          small_adpcm_steps(frames / 2), false);

    const bool have_sox = bench::have_program("sox");
    bench::Table table({"Codec", "frames", "VocPlayer Mframes/s", "sox Mframes/s", "ratio",
                        "VocPlayer + soxr to 48 kHz stereo Mframes/s",
                        "sox -r 48000 -c 2 Mframes/s", "ratio"});
    double worst_ratio = 0;
    double best_ratio = 0;
    for (const Codec &codec : codecs) {
        const std::vector<std::byte> file = read_bytes(codec.file);
        const std::span<const std::byte> voice_data =
            std::span(file).subspan(voice::VocFileHeaderBytes);
        const std::size_t played = decode_only(voice_data);
        const double ours = median_seconds([&] { decode_only(voice_data); });
        const double ours_resampled = median_seconds([&] { decode_and_resample(voice_data); });
        const bool sox = have_sox && codec.sox_reads;
        const double theirs = sox ? sox_seconds(codec.file, {}) : 0;
        const double theirs_resampled =
            sox ? sox_seconds(codec.file, {"-r", "48000", "-c", "2"}) : 0;
        const auto ratio = [&](double mine, double other) {
            return sox && mine > 0 ? bench::fixed(other / mine, 1) + "x" : std::string("n/a");
        };
        if (sox) {
            const double r = theirs / ours;
            worst_ratio = worst_ratio == 0 ? r : std::min(worst_ratio, r);
            best_ratio = std::max(best_ratio, r);
        }
        const auto d = static_cast<double>(played);
        table.row({codec.name + (codec.sox_reads ? "" : " (sox cannot decode it)"),
                   std::to_string(played), mfps(d, ours), sox ? mfps(d, theirs) : "n/a",
                   ratio(ours, theirs), mfps(d, ours_resampled),
                   sox ? mfps(d, theirs_resampled) : "n/a",
                   ratio(ours_resampled, theirs_resampled)});
    }
    std::printf("### Decoding\n\nSource frames decoded per second, median of %d runs; the "
                "sound is a %u Hz mono sine (noise for A-law and mu-law, a random walk of small "
                "steps for 0x0200). VocPlayer runs "
                "in this process; sox is the whole `sox -V1 -D FILE.VOC -t raw -e signed-integer "
                "-b 16 [-r 48000 -c 2] /dev/null` command, start-up included. The ratio is how "
                "many times faster than sox.\n\n",
                Runs, SourceRateHz);
    table.print();
    std::printf("\nSummary: the VOC player decodes %s to %s times as fast as sox on the same "
                "files.\n\n",
                bench::fixed(worst_ratio, 1).c_str(), bench::fixed(best_ratio, 1).c_str());
    return 0;
}
