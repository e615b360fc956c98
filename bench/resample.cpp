// Rate conversion, the board's resampler beside sox's `rate -v` and `rate -h` for the rates the
// board meets: what each leaves beside a tone near the lower rate's half (images, aliases), and
// the CPU per converted frame (the board's as the audio thread runs it, stereo, in chunks;
// sox's with the effect less its CPU reading the file alone).
#include "audio_files/wav_file.h"
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "spectrum.h"
#include "test_sounds.h"
#include "voice/sinc_resampler.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Compares the board's sample rate converter with sox in two ways, both driven from main. images()
// converts pure tones and measures the strongest component left beside each, reading sox's result
// back from a WAV file. The second part times conversions of a longer stereo tone, the board's by
// this process's CPU clock and sox's by the resource usage of each child process. In both parts
// the board's resampler is fed through process() and then drained with flush() until that returns
// 0. Without sox its columns read n/a.
constexpr unsigned Channels = 2;
constexpr std::size_t ChunkFrames = 256; // what the audio thread hands the resampler at a time
// An odd number, so the median is the middle run and a single slow one does not shift it far.
constexpr int Runs = 5;

// Counts the CPU time of this process's threads but not of its children, and time spent waiting is
// left out, so load from other programs weighs less than it would on a wall clock.
double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The board's resampler over the whole input: CPU seconds and frames made.
std::pair<double, std::size_t> board_run(const voice::PcmAudio &input, double output_hz) {
    voice::SincResamplerFactory factory;
    const auto resampler = factory(input.sample_rate_hz, output_hz, Channels);
    // Room for 4096 output frames. A chunk of 256 frames from 8000 to 48000 Hz makes about 1536,
    // so it fits; the inner loop would also cope with a chunk taken in several parts.
    std::vector<std::int16_t> converted(4096 * Channels);
    std::span<const std::int16_t> rest(input.samples);
    std::size_t made = 0;
    // The clock starts after the resampler is built and the buffer allocated, so the figure covers
    // conversion and draining but not the setup.
    const double start = process_cpu_seconds();
    while (!rest.empty()) {
        auto chunk = rest.first(std::min(rest.size(), ChunkFrames * Channels));
        while (!chunk.empty()) {
            const host::ResampleResult r = resampler->process(chunk, converted);
            // The result counts frames while the spans count samples, hence the factor of
            // Channels. chunk and rest must advance by the same amount, or input would be skipped
            // or converted twice.
            chunk = chunk.subspan(r.input_frames_used * Channels);
            rest = rest.subspan(r.input_frames_used * Channels);
            made += r.output_frames;
        }
    }
    // The filter still holds the end of the sound when the input runs out. These frames and their
    // CPU time belong to the run, so the clock is read after the loop.
    while (const std::size_t flushed = resampler->flush(converted))
        made += flushed;
    return {process_cpu_seconds() - start, made};
}

// CPU seconds (user and system) of one run of a command, from its rusage.
std::optional<double> command_cpu_seconds(const std::vector<std::string> &argv) {
    const pid_t pid = bench::spawn(argv, {});
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would add up all those reaped
    // so far. A run that was killed or exited with an error yields no figure.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One failed run makes the whole figure missing, so a median is not quietly taken over fewer runs
// than the text states.
std::optional<double> median_cpu(const std::vector<std::string> &argv) {
    std::vector<double> runs;
    for (int run = 0; run < Runs; ++run) {
        const auto cpu = command_cpu_seconds(argv);
        if (!cpu)
            return std::nullopt;
        runs.push_back(*cpu);
    }
    return bench::summarise(runs).median;
}

// For example, 0.02 s over 960,000 frames is 20.8 ns. A missing time or a count of 0 gives n/a.
std::string ns_per_frame(std::optional<double> seconds, double frames) {
    return seconds && frames > 0 ? bench::fixed(*seconds * 1e9 / frames, 1) : "n/a";
}

std::optional<voice::PcmAudio> read_wav(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *begin = reinterpret_cast<const std::byte *>(text.data());
    voice::WavReadResult read = voice::parse_wav(std::span(begin, text.size()));
    if (read.error != voice::WavError::None)
        return std::nullopt;
    return std::move(read.audio);
}

constexpr std::size_t SkipFrames = 2000; // the filters' edges at the sound's ends
// Half of 16-bit full scale, which leaves headroom for a filter's overshoot. It is both the
// amplitude of the generated sine and the reference for the dB figures, so the two uses must stay
// equal.
constexpr double ToneLevel = 16384;

std::string db(std::optional<double> value) {
    return value ? bench::fixed(*value, 1) : "n/a";
}

// What each converter leaves beside tones at 0.90, 0.95 and 0.99 of the lower rate's half.
void images(const std::filesystem::path &dir, bool sox) {
    struct Pair {
        std::uint32_t input_hz; // sox's WAV takes whole hertz: 22222 for 1e6/45
        std::uint32_t output_hz;
    };
    std::vector<Pair> pairs;
    for (const std::uint32_t in_hz : {8000u, 10000u, 11025u, 22050u, 22222u})
        for (const std::uint32_t out_hz : {44100u, 48000u})
            pairs.push_back({in_hz, out_hz});
    // The one downward pair, where the fault to look for is aliasing rather than images. With the
    // ten upward pairs and three tones each, the table has 33 rows.
    pairs.push_back({48000, 44100});
    std::printf("### Rate conversion: images and aliases\n\nThe strongest component beside a "
                "tone at 0.90, 0.95 and 0.99 of the lower rate's half, in dB against the tone as "
                "it went in (a sine at half of full scale, one second, mono, 16-bit out): the "
                "board's resampler, and sox's `rate -v` and `rate -h` without dither. The tests "
                "hold the board's to -80 dB or below.\n\n");
    bench::Table table({"Rates", "tone, of the lower half", "board", "sox rate -v", "sox rate -h"});
    for (const auto [in_hz, out_hz] : pairs) {
        for (const double of_half : {0.90, 0.95, 0.99}) {
            // For 8000 to 48000 Hz at 0.90 this is 3600 Hz, whose first image lies at 8000 - 3600
            // = 4400 Hz. At 0.99 the tone is at 3960 Hz and the image at 4040 Hz, only 80 Hz away,
            // which asks far more of the filter.
            const double hz = of_half * std::min(in_hz, out_hz) / 2;
            voice::PcmAudio tone{in_hz, 1, {}};
            for (std::uint32_t f = 0; f < in_hz; ++f)
                tone.samples.push_back(static_cast<std::int16_t>(
                    std::lround(ToneLevel * std::sin(2 * std::numbers::pi * hz * f / in_hz))));
            voice::SincResamplerFactory factory;
            const auto resampler = factory(in_hz, out_hz, 1);
            // process() is called once for the whole second of tone, so the buffer must hold a
            // full second of output, with 4096 samples more for what flush() adds behind it.
            std::vector<std::int16_t> out(out_hz + 4096);
            const host::ResampleResult r = resampler->process(tone.samples, out);
            std::size_t made = r.output_frames;
            while (const std::size_t more = resampler->flush(std::span(out).subspan(made)))
                made += more;
            const double board = testkit::strongest_beside_db(std::span(out).first(made), 1, hz,
                                                              out_hz, SkipFrames, ToneLevel);
            std::optional<double> by_sox[2];
            if (sox) {
                const auto in_path = dir / "image-in.wav";
                const auto out_path = dir / "image-out.wav";
                testkit::write_wav(in_path, tone);
                int which = 0;
                for (const char *quality : {"-v", "-h"}) {
                    // -D turns dither off, as its noise would otherwise count as something left
                    // beside the tone, and 16 bits match the board's output. The output file is
                    // read only after sox exits with 0, so a result left from the previous tone is
                    // not measured again.
                    if (bench::wait_for(bench::spawn({"sox", "-D", in_path.string(), "-b", "16",
                                                      out_path.string(), "rate", quality,
                                                      std::to_string(out_hz)},
                                                     {})) == 0) {
                        if (const auto converted = read_wav(out_path))
                            by_sox[which] = testkit::strongest_beside_db(
                                converted->samples, 1, hz, out_hz, SkipFrames, ToneLevel);
                    }
                    // Advances even when sox failed, so that -v stays in the first column and -h
                    // in the second.
                    ++which;
                }
            }
            table.row({std::to_string(in_hz) + " Hz to " + std::to_string(out_hz) + " Hz",
                       bench::fixed(of_half, 2), db(board), db(by_sox[0]), db(by_sox[1])});
        }
    }
    table.print();
    std::printf("\n");
}

} // namespace

int main() {
    const double seconds = bench::knob("BENCH_RESAMPLE_SECONDS", 20);
    e2e::ScratchDir dir;
    const bool sox = bench::have_program("sox");
    struct Pair {
        double input_hz;
        double output_hz;
    };
    const std::vector<Pair> pairs = {
        {8000,  48000},
        {11025, 48000},
        {22050, 48000},
        {22050, 44100},
        {22222, 44100},
        {44100, 48000},
        {48000, 44100}
    };

    images(dir.path(), sox);
    std::printf("### Rate conversion: CPU\n\n");
    std::printf("CPU per converted frame, in nanoseconds, stereo, %g s of a sine at 0.9 of the "
                "lower rate's half: the board's resampler in this process (median of %d runs), "
                "and sox's `rate -v` (very high quality) and `rate -h` (its default) less sox "
                "reading the same WAV alone (user and system time of the process, median of %d "
                "runs).\n\n",
                seconds, Runs, Runs);
    bench::Table table({"Rates", "board", "sox rate -v", "sox rate -h"});
    for (const auto [in_hz, out_hz] : pairs) {
        const auto in_rate = static_cast<std::uint32_t>(in_hz);
        // 0.45 of the lower rate is 0.9 of its half: 3600 Hz for 8000 to 48000 Hz.
        voice::PcmAudio tone = testkit::sine_wave(in_rate, seconds, 0.45 * std::min(in_hz, out_hz));
        voice::PcmAudio stereo{in_rate, Channels, {}};
        for (const std::int16_t sample : tone.samples)
            stereo.samples.insert(stereo.samples.end(), Channels, sample);

        std::vector<double> board;
        double made = 0;
        for (int run = 0; run < Runs; ++run) {
            const auto [cpu, frames] = board_run(stereo, out_hz);
            board.push_back(cpu);
            made = static_cast<double>(frames);
        }
        std::optional<double> sox_v, sox_h;
        if (sox) {
            const std::string file = (dir.path() / "tone.wav").string();
            testkit::write_wav(file, stereo);
            const std::string rate = std::to_string(static_cast<long>(out_hz));
            // With -n as output sox reads the file and discards it, which measures its start and
            // the reading. Taking this off the runs with the effect leaves the cost of the
            // conversion; if either median is missing, so is the difference.
            const auto alone = median_cpu({"sox", file, "-n"});
            const auto very = median_cpu({"sox", file, "-n", "rate", "-v", rate});
            const auto high = median_cpu({"sox", file, "-n", "rate", "-h", rate});
            if (alone && very)
                sox_v = *very - *alone;
            if (alone && high)
                sox_h = *high - *alone;
        }
        // sox writes no file here whose frames could be counted, so its output length is worked
        // out: 20 s at 48000 Hz is 960,000 frames. The board's figure is divided by the frames it
        // actually made.
        const double out_frames = seconds * out_hz;
        table.row({bench::fixed(in_hz, 0) + " Hz to " + bench::fixed(out_hz, 0) + " Hz",
                   ns_per_frame(bench::summarise(board).median, made),
                   ns_per_frame(sox_v, out_frames), ns_per_frame(sox_h, out_frames)});
    }
    table.print();
    std::printf("\n");
    return 0;
}
