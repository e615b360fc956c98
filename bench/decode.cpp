// Decoding, command against command: `voctool decode FILE OUT.wav` beside `sox FILE OUT.wav`
// and `ffmpeg -i FILE OUT.wav` on the same files of every codec, the size a load reads, with
// each command's wall time and peak memory; voctool's memory on a huge file and on a long
// output. Then the VOC player's own speed in this process (what the audio thread spends),
// alone and with the resampling to the device's 48000 Hz stereo.
#include "audio_files/voc_writer.h"
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "voc_builder.h"
#include "voice/channel_map.h"
#include "voice/playback.h"
#include "voice/sinc_resampler.h"
#include "voice/voc_player.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t SourceRateHz = 22050;
constexpr std::uint32_t DeviceRateHz = 48000;
constexpr unsigned DeviceChannels = 2;
constexpr std::size_t ChunkFrames = 256; // what the audio thread asks of the player at a time
// Timed runs in median_seconds(); an odd count, so that the median is one actual run and not the
// mean of two.
constexpr int Runs = 5;

// Takes the whole file into memory. A file that cannot be opened gives an empty vector, not an
// error, so callers that skip the file header rely on the file being there.
std::vector<std::byte> read_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *begin = reinterpret_cast<const std::byte *>(text.data());
    return {begin, begin + text.size()};
}

// Times Runs calls of work with a clock that does not jump when the system time is set. Whatever
// work does is in the figure, the setting up of a player included; its result is dropped.
template <typename Work> double median_seconds(Work work) {
    std::vector<double> seconds;
    for (int run = 0; run < Runs; ++run) {
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return bench::summarise(seconds).median;
}

// Plays the voice data to its end and returns the source frames rendered. The data must start
// after the VOC file header, which the callers cut off; render() returning 0 marks the end.
std::size_t decode_only(std::span<const std::byte> voice_data) {
    voice::VocPlayer player;
    player.start(voice_data);
    std::vector<std::int16_t> out(4096 * 2);
    std::size_t frames = 0;
    while (const std::size_t got = player.render(out))
        frames += got;
    return frames;
}

// As the audio thread does it: chunks from the player, made stereo, through the board's resampler.
std::size_t decode_and_resample(std::span<const std::byte> voice_data) {
    voice::VocPlayer player;
    player.start(voice_data);
    voice::SincResamplerFactory factory;
    // Made once, from the rate the player reports after start(), so the voice data has to keep
    // that rate to its end.
    const auto resampler = factory(player.format().sample_rate_hz, DeviceRateHz, DeviceChannels);
    std::vector<std::int16_t> rendered(ChunkFrames * 2);
    std::vector<std::int16_t> stereo(ChunkFrames * DeviceChannels);
    std::vector<std::int16_t> converted(4096 * DeviceChannels);
    std::size_t frames = 0;
    for (;;) {
        const unsigned channels = player.format().channels;
        // The span sets the size of the request: 256 samples for a mono sound, 512 for stereo. The
        // buffer has room for two channels at most.
        const std::size_t got = player.render(std::span(rendered).first(ChunkFrames * channels));
        if (got == 0)
            break;
        // Source frames are counted, not the converted ones, so that the speed stands beside that
        // of decode_only() on the same scale.
        frames += got;
        voice::map_channels(std::span(rendered).first(got * channels), channels, stereo,
                            DeviceChannels);
        std::span<const std::int16_t> input = std::span(stereo).first(got * DeviceChannels);
        // The resampler may stop before the input is used up, when its output buffer is full, so
        // the rest is offered again. From 22050 to 48000 Hz, 256 frames become about 557, well
        // within the 4096 there is room for. The loop ends because each call is expected to use
        // some input.
        while (!input.empty()) {
            const host::ResampleResult result = resampler->process(input, converted);
            input = input.subspan(result.input_frames_used * DeviceChannels);
        }
    }
    // The resampler still holds the tail of the sound after the last chunk; draining it makes the
    // timing cover the whole conversion.
    while (resampler->flush(converted) > 0) {
    }
    return frames;
}

struct CommandRun {
    double wall_seconds = 0;
    int code = -1;
};

// One run of a command and its wall time.
CommandRun run_command(const std::vector<std::string> &argv) {
    CommandRun run;
    const auto start = Clock::now();
    // The clock is read before the spawn and after the wait, so the figure holds process start-up
    // and exit as well as the work. A program that cannot be started throws from spawn(), which
    // nothing here catches.
    const int code = bench::wait_for(bench::spawn(argv, {}));
    run.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.code = code;
    return run;
}

// Peak resident memory of a command, in KiB, through time(1): a child started from this
// process would count this process's own memory, which exec hands down in the kernel's count.
std::optional<long> peak_rss_kib(const std::vector<std::string> &argv,
                                 const std::filesystem::path &report) {
    if (!std::filesystem::exists("/usr/bin/time"))
        return std::nullopt;
    // %M is time's peak resident size in KiB. It goes to a file through -o because spawn() sends
    // the child's standard error to /dev/null.
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report.string()};
    timed.insert(timed.end(), argv.begin(), argv.end());
    // time(1) passes on the command's own exit code, so a failed command yields no figure. This
    // check must come before the read: after a failure the report starts with a line of words, not
    // the number.
    if (bench::wait_for(bench::spawn(timed, {})) != 0)
        return std::nullopt;
    std::ifstream in(report);
    long kib = 0;
    if (!(in >> kib))
        return std::nullopt;
    return kib;
}

// As default-constructed, ran is false, which compare_tools() uses to stand for a program that is
// absent or cannot read the file.
struct CommandFigures {
    bool ran = false; // every run exited with 0
    double median_seconds = 0;
    std::optional<long> peak_rss_kib;
};

// The commands take turns, run after run, so that a slow spell of the machine falls on all.
std::vector<CommandFigures> compare_commands(const std::vector<std::vector<std::string>> &commands,
                                             int runs, const std::filesystem::path &report) {
    std::vector<std::vector<double>> seconds(commands.size());
    // ran starts as true here and one failing run clears it for good. The time of a failed run
    // still enters the median, so readers of the figures have to look at ran first.
    std::vector<CommandFigures> figures(commands.size(), CommandFigures{true, 0, {}});
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const CommandRun result = run_command(commands[i]);
            figures[i].ran = figures[i].ran && result.code == 0;
            seconds[i].push_back(result.wall_seconds);
        }
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        figures[i].median_seconds = bench::summarise(seconds[i]).median;
        // Memory is taken in one further run after the timed ones, so that the start of time(1)
        // itself is in no wall time.
        figures[i].peak_rss_kib = peak_rss_kib(commands[i], report);
    }
    return figures;
}

// A linear congruential generator with a fixed seed, so every run of the bench decodes the same
// bytes. Arithmetic wraps at 32 bits, and the top byte is used because the low bits of such a
// generator repeat after short periods. The first state is 87628868, which gives the byte 0x05.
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
        // Each byte holds two codes: bits 0 and 1 of the noise choose the low one, bits 2 and 3
        // the high one. The byte 0x0E picks Small[2] and Small[3] and becomes 0x98.
        b = std::byte(Small[value & 3] | Small[(value >> 2) & 3] << 4);
    }
    return out;
}

// One test file with its label in the tables. sox_reads is false for the 0x0200 format, and
// compare_tools() then leaves sox out for that file.
struct Codec {
    std::string name;
    std::filesystem::path file;
    bool sox_reads = true;
};

// Millions of frames per second: 8,000,000 frames in 0.05 s print as 160.0. A time of zero gives
// n/a instead of a division by zero.
std::string mfps(double frames, double seconds) {
    return seconds > 0 ? bench::fixed(frames / seconds / 1e6, 1) : "n/a";
}

std::string ms(double seconds) {
    return bench::fixed(seconds * 1e3, 2);
}

// 2048 KiB print as 2.0; a figure that could not be taken prints as n/a.
std::string mib(std::optional<long> kib) {
    return kib ? bench::fixed(static_cast<double>(*kib) / 1024.0, 1) : std::string("n/a");
}

// Voice files of every codec: `frames` of a sine (noise for the two logarithmic codecs, small
// steps for 0x0200).
std::vector<Codec> write_codecs(const std::filesystem::path &dir, const std::string &tag,
                                const std::array<std::size_t, 8> &frames) {
    std::vector<Codec> codecs;
    // Index into frames, moved on by each file written, so the calls below must stay in the order
    // of the caller's array.
    std::size_t next = 0;
    const auto written = [&](std::string name, voice::VocCodec codec) {
        // sine_wave() takes a length in seconds, so the frame count is divided by the rate:
        // 163,500 frames at 22050 Hz are about 7.41 s.
        const voice::PcmAudio tone =
            testkit::sine_wave(SourceRateHz, static_cast<double>(frames[next++]) / SourceRateHz);
        // The number of codecs so far makes the name unique within a set, and the tag keeps the
        // sets of the two callers apart in their shared directory.
        const auto path = dir / (tag + std::to_string(codecs.size()) + ".VOC");
        testkit::write_voc(path, tone, codec);
        codecs.push_back({std::move(name), path});
    };
    written("8-bit unsigned PCM (type 1)", voice::VocCodec::Unsigned8);
    written("16-bit signed PCM (type 9)", voice::VocCodec::Signed16);
    written("Creative ADPCM 4-bit (type 1)", voice::VocCodec::Adpcm4);
    written("Creative ADPCM 2.6-bit (type 1)", voice::VocCodec::Adpcm3);
    written("Creative ADPCM 2-bit (type 1)", voice::VocCodec::Adpcm2);
    const auto built = [&](std::string name, std::uint16_t format, std::uint8_t bits,
                           std::vector<std::byte> data, bool sox_reads) {
        ++next;
        const auto path = dir / (tag + std::to_string(codecs.size()) + ".VOC");
        testkit::write_file(
            path, testing_support::voc_file({testing_support::voc_sound_new(
                                                 SourceRateHz, bits, 1, format, std::move(data)),
                                             testing_support::voc_terminator()},
                                            0x0114));
        codecs.push_back({std::move(name), path, sox_reads});
    };
    // The logarithmic codecs spend one byte on a frame, so frames and bytes are the same number.
    // The 4-bit format puts two frames in a byte, hence the half below: 654,000 frames take
    // 327,000 bytes.
    built("A-law (type 9)", 0x0006, 8, noise_bytes(frames[5]), true);
    built("mu-law (type 9)", 0x0007, 8, noise_bytes(frames[6]), true);
    built("Creative 16-bit to 4-bit ADPCM (type 9, format 0x0200)", 0x0200, 4,
          small_adpcm_steps(frames[7] / 2), false);
    return codecs;
}

// Frames decoded from the part of the file that a load reads, BUF * MaxPieces bytes; a shorter
// file is taken whole. compare_tools() divides this count by the commands' times. The file must be
// at least as long as its header, or the subspan would be out of range.
std::size_t board_frames(const std::filesystem::path &file) {
    std::vector<std::byte> bytes = read_bytes(file);
    bytes.resize(std::min(bytes.size(), voice::BUF * voice::MaxPieces));
    return decode_only(std::span(bytes).subspan(voice::VocFileHeaderBytes));
}

// voctool against sox and ffmpeg, each writing a WAV file from the same voice file.
void compare_tools(const std::filesystem::path &dir) {
    // Data just under what a load reads, so that all three decode the same whole file.
    constexpr std::size_t DataBytes = 327000;
    // The frame counts are chosen so that each codec ends up with about 327,000 data bytes: half
    // as many frames at two bytes each, and two, three or four times as many where a byte packs
    // that many. For the 2-bit codec 1,308,000 / 4 = 327,000.
    const std::vector<Codec> codecs =
        write_codecs(dir, "LOAD",
                     {DataBytes, DataBytes / 2, DataBytes * 2, DataBytes * 3, DataBytes * 4,
                      DataBytes, DataBytes, DataBytes * 2});
    // Looked up beforehand, because starting a missing program throws and would end the bench. A
    // tool that is not there gets n/a cells instead.
    const bool have_sox = bench::have_program("sox");
    const bool have_ffmpeg = bench::have_program("ffmpeg");
    constexpr int CommandRuns = 21;
    const std::string out = (dir / "OUT.wav").string();
    bench::Table table({"Codec", "frames", "voctool ms", "sox ms", "ffmpeg ms", "voctool Mframes/s",
                        "sox Mframes/s", "voctool / sox speed", "voctool / ffmpeg speed",
                        "peak MiB voctool / sox / ffmpeg"});
    double worst = 0;
    double best = 0;
    for (const Codec &codec : codecs) {
        const std::string file = codec.file.string();
        const bool sox = have_sox && codec.sox_reads;
        // The order matters to the lookups below: voctool first, sox second when it takes part,
        // ffmpeg last.
        std::vector<std::vector<std::string>> chosen;
        chosen.push_back(std::vector<std::string>{VOCTOOL_BINARY, "decode", file, out});
        if (sox)
            chosen.push_back(std::vector<std::string>{"sox", "-V1", file, out});
        // All commands write the same OUT.wav in turn, so ffmpeg needs -y to replace the file; it
        // could get no answer to a question, its input being /dev/null.
        if (have_ffmpeg)
            chosen.push_back(
                std::vector<std::string>{"ffmpeg", "-v", "quiet", "-y", "-i", file, out});
        const std::vector<CommandFigures> figures =
            compare_commands(chosen, CommandRuns, dir / "rss.txt");
        const CommandFigures ours = figures[0];
        // Index 1 is sox just when sox was added, otherwise it may be ffmpeg or past the end; the
        // last entry is ffmpeg just when ffmpeg was added.
        const CommandFigures theirs = sox ? figures[1] : CommandFigures{};
        const CommandFigures ff = have_ffmpeg ? figures.back() : CommandFigures{};
        // Counted with the player in this process, not taken from the commands, and used for the
        // speed of all three.
        const auto d = static_cast<double>(board_frames(codec.file));
        const auto cell = [](const CommandFigures &f, const std::string &text) {
            return f.ran ? text : std::string("n/a");
        };
        // The other command's time over voctool's: 30 ms against 10 ms gives 3.00x.
        const auto ratio = [&](const CommandFigures &other) {
            return other.ran && ours.median_seconds > 0
                       ? bench::fixed(other.median_seconds / ours.median_seconds, 2) + "x"
                       : std::string("n/a");
        };
        if (theirs.ran) {
            const double r = theirs.median_seconds / ours.median_seconds;
            // Zero stands for no ratio yet; without that test the minimum would stay at 0. Files
            // that sox did not decode have no part in either bound.
            worst = worst == 0 ? r : std::min(worst, r);
            best = std::max(best, r);
        }
        table.row({codec.name + (codec.sox_reads ? "" : " (sox cannot decode it)"),
                   std::to_string(static_cast<std::size_t>(d)), ms(ours.median_seconds),
                   cell(theirs, ms(theirs.median_seconds)), cell(ff, ms(ff.median_seconds)),
                   mfps(d, ours.median_seconds), cell(theirs, mfps(d, theirs.median_seconds)),
                   ratio(theirs), ratio(ff),
                   mib(ours.peak_rss_kib) + " / " + cell(theirs, mib(theirs.peak_rss_kib)) + " / " +
                       cell(ff, mib(ff.peak_rss_kib))});
    }
    std::printf("### Decoding a file, command against command\n\n"
                "`voctool decode FILE OUT.wav`, `sox -V1 FILE OUT.wav` and `ffmpeg -v quiet -y -i "
                "FILE OUT.wav` on the same voice file of %zu data bytes, just under the 327,675 "
                "bytes a load reads, so that all three decode the whole file. Wall time of the "
                "whole command (start-up included), median of %d runs taken in turns; peak "
                "resident memory of the process. A speed ratio above 1 means voctool is "
                "faster.\n\n",
                DataBytes, CommandRuns);
    table.print();
    std::printf("\nSummary: `voctool decode` takes %s to %s times less time than `sox FILE "
                "OUT.wav` on the same files, command against command.\n\n",
                bench::fixed(worst, 2).c_str(), bench::fixed(best, 2).c_str());
}

// What voctool holds in memory: a voice file far larger than a load reads, and a small one
// whose repeats make a long WAV file.
void memory_of_long_files(const std::filesystem::path &dir) {
    const voice::PcmAudio tone = testkit::sine_wave(SourceRateHz, 60.0);
    const auto huge = dir / "HUGE.VOC";
    {
        // The writer lives in its own block, so what it holds is released before the commands are
        // run. Eighty minutes of mono 16-bit sound at 22050 Hz come to 211,680,000 bytes, about
        // 202 MiB.
        voice::VocWriter writer;
        for (int minute = 0; minute < 80; ++minute)
            writer.sound(tone, voice::VocCodec::Signed16);
        testkit::write_file(huge, writer.finish());
    }
    const auto repeated = dir / "REPEATED.VOC";
    // The block of 320,000 bytes stays below the 327,675 that a load reads, so the whole repeat is
    // within what voctool decodes, and the length comes from the repeats and not from the file.
    testkit::write_file(
        repeated, testing_support::voc_file(
                      {testing_support::voc_repeat(400),
                       testing_support::voc_sound_new(SourceRateHz, 16, 1, 4,
                                                      std::vector<std::byte>(320000, std::byte{1})),
                       testing_support::voc_repeat_end()}));
    const std::string out = (dir / "OUT.wav").string();
    bench::Table table({"File", "file MiB", "WAV written MiB", "voctool peak MiB", "sox peak MiB",
                        "`voctool info` peak MiB", "`voctool info` s"});
    const std::vector<std::pair<std::string, std::filesystem::path>> files = {
        std::pair<std::string, std::filesystem::path>("80 minutes of 16-bit sound", huge),
        std::pair<std::string, std::filesystem::path>("a 16-bit block repeated 400 times",
                                                      repeated)};
    for (const auto &[name, path] : files) {
        const std::string file = path.string();
        const std::optional<long> ours =
            peak_rss_kib({VOCTOOL_BINARY, "decode", file, out}, dir / "rss.txt");
        // The size must be read here, before sox writes its own result over the same OUT.wav.
        const auto written = static_cast<double>(std::filesystem::file_size(out));
        const bool sox = bench::have_program("sox");
        const std::optional<long> theirs =
            sox ? peak_rss_kib({"sox", "-V1", file, out}, dir / "rss.txt") : std::nullopt;
        // info walks the whole file, to say how long it plays beside what the board plays.
        const std::vector<std::vector<std::string>> info_command = {
            std::vector<std::string>{VOCTOOL_BINARY, "info", file}
        };
        // A list of one command, for the sake of getting the median time and the peak memory
        // together.
        const CommandFigures info = compare_commands(info_command, 5, dir / "rss.txt")[0];
        table.row(
            {name,
             bench::fixed(static_cast<double>(std::filesystem::file_size(path)) / 1048576.0, 1),
             bench::fixed(written / 1048576.0, 1), ours ? mib(ours) : std::string("failed"),
             mib(theirs), info.peak_rss_kib ? mib(info.peak_rss_kib) : std::string("failed"),
             info.ran ? bench::fixed(info.median_seconds, 2) : std::string("failed")});
    }
    std::printf(
        "### voctool's memory\n\nPeak resident memory of `voctool decode FILE OUT.wav` "
        "(and of `sox -V1 FILE OUT.wav`, which decodes the whole file where voctool "
        "decodes what the board plays: the first 327,675 bytes). The WAV file is written "
        "piece by piece, so memory does not grow with the sound's length. `voctool info "
        "FILE` walks the whole file in pieces, to say how long all of it plays; its wall time is "
        "the median of 5 runs, with the file in the page cache.\n\n");
    table.print();
    std::printf("\n");
}

// The VOC player itself, as the audio thread runs it: no process, no file.
void player_speed(const std::filesystem::path &dir) {
    // The default of 8,000,000 frames is about 363 seconds of sound at 22050 Hz. Unlike
    // board_frames(), this part decodes the whole file, whatever its size.
    const std::size_t frames = bench::knob_count("BENCH_DECODE_FRAMES", 8'000'000);
    const std::vector<Codec> codecs =
        write_codecs(dir, "BIG", {frames, frames, frames, frames, frames, frames, frames, frames});
    bench::Table table({"Codec", "frames", "VocPlayer Mframes/s",
                        "VocPlayer + resampled to 48 kHz stereo Mframes/s"});
    for (const Codec &codec : codecs) {
        const std::vector<std::byte> file = read_bytes(codec.file);
        // A view into file, which must outlive it and the timed calls below.
        const std::span<const std::byte> voice_data =
            std::span(file).subspan(voice::VocFileHeaderBytes);
        // An untimed pass that gets the frame count for both speeds; it also brings the data into
        // the caches before the first timed run.
        const std::size_t played = decode_only(voice_data);
        const double ours = median_seconds([&] { decode_only(voice_data); });
        const double ours_resampled = median_seconds([&] { decode_and_resample(voice_data); });
        const auto d = static_cast<double>(played);
        table.row({codec.name, std::to_string(played), mfps(d, ours), mfps(d, ours_resampled)});
    }
    std::printf("### The VOC player in this process\n\nSource frames decoded per second by the "
                "player the audio thread runs, median of %d runs over voice data held in memory "
                "(%u Hz mono; no process start, no file): a measure of the audio thread's cost, "
                "not comparable with the commands above.\n\n",
                Runs, SourceRateHz);
    table.print();
    std::printf("\n");
}

} // namespace

// The three parts share one scratch directory and run one after another, so that no measurement
// competes with another. Their voice files have different names, while OUT.wav and rss.txt are
// written over by each command in turn.
int main() {
    e2e::ScratchDir dir;
    compare_tools(dir.path());
    memory_of_long_files(dir.path());
    player_speed(dir.path());
    return 0;
}
