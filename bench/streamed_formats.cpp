// Streamed formats: the real board on a pseudo-terminal playing into the timing device. Key
// byte to the first audible frame for a WAV, FLAC, Ogg, Opus and MP3 sound beside a VOC sound;
// the CPU of a 44.1 kHz FLAC playing beside sox's play on the same file; and the peak memory
// of playing a FLAC of about 200 MB, beside play's.
#include "bench_support.h"
#include "process_cpu.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Longer than the 40 ms tone, so a gap of this length after the last audible block means the
// previous press has finished.
constexpr std::int64_t QuietNs = 60'000'000;
// Bounds both the wait for quiet and the wait for a sound, so a silent key costs five seconds at
// most here instead of hanging the bench.
constexpr std::int64_t GiveUpNs = 5'000'000'000;
// The step sets only how soon a loop notices a record. The times come from the stamps in the log,
// so it adds nothing to them.
constexpr auto PollEvery = 250us;
constexpr const char *GnuTime = "/usr/bin/time";

// Goes through the shell, so file names in the command must already be quoted. A program that is
// not installed gives a non-zero status and so false.
bool run_quietly(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits until no audible block has been logged for QuietNs, then empties the log, so that what is
// left of one press is not taken for the sound of the next.
void settle(testkit::TimingLog &log, e2e::PtyHarness &term) {
    const std::int64_t give_up = testkit::monotonic_ns() + GiveUpNs;
    for (;;) {
        log.poll();
        const auto last = log.last_audible_ns();
        const std::int64_t now = testkit::monotonic_ns();
        // With the last audible block at 100 ms the loop goes on at 150 ms and ends just after 160
        // ms. A log with no audible block ends it at once.
        if (!last || now - *last > QuietNs || now > give_up)
            break;
        term.pump();
        std::this_thread::sleep_for(PollEvery);
    }
    log.clear();
}

// Both times count from the stamp taken just before the key byte is sent.
struct Times {
    double handed_ms = 0; // the first audible frame reached ALSA
    double heard_ms = 0;  // it left the device, after what was queued ahead of it
};

// Key byte to the first audible frame; nullopt when nothing came.
std::optional<Times> key_to_sound(testkit::TimingLog &log, e2e::PtyHarness &term,
                                  const std::string &key) {
    settle(log, term);
    // Taken before the send, so the write to the pseudo-terminal is part of the measured time.
    // Only blocks stamped at or after it can answer this key.
    const std::int64_t t0 = testkit::monotonic_ns();
    term.send(key);
    for (;;) {
        log.poll();
        if (const auto record = log.first_audible(t0))
            return Times{static_cast<double>(record->monotonic_ns - t0) / 1e6,
                         static_cast<double>(testkit::heard_ns(*record) - t0) / 1e6};
        if (testkit::monotonic_ns() - t0 > GiveUpNs)
            return std::nullopt;
        term.pump();
        std::this_thread::sleep_for(PollEvery);
    }
}

// Reads the peak that GNU time leaves in its output file. A file that is missing, empty or starts
// with text gives nullopt, which is printed as n/a and not as zero.
std::optional<long> read_kib(const std::filesystem::path &path) {
    std::ifstream in(path);
    long kib = 0;
    if (in >> kib)
        return kib;
    return std::nullopt;
}

std::string text_of(const std::optional<double> &value, int decimals) {
    return value ? bench::fixed(*value, decimals) : std::string("n/a");
}

} // namespace

int main() {
    // Counted presses for each row of the table; the first press of a row is timed apart and comes
    // on top.
    const std::size_t presses = bench::knob_count("BENCH_PRESSES", 100);
    // LONG.FLAC lasts 60 s and a second passes before measuring starts, so a value near 60 or
    // above would count time after the sound has ended.
    const double cpu_seconds = bench::knob("BENCH_CPU_SECONDS", 10);
    // White noise at 44.1 kHz stereo packs into about 97 kB a second of FLAC: some 200 MB.
    const double big_seconds = bench::knob("BENCH_BIG_FLAC_SECONDS", 2070);
    if (!bench::have_program("sox")) {
        std::fprintf(stderr, "streamed_formats: sox is not installed\n");
        return 1;
    }
    e2e::ScratchDir dir;
    dir.write_driver();
    // 40 ms at 22050 Hz is 882 frames. The VOC and WAV files are written from these samples and
    // the other formats are encoded from that WAV, so the rows compare the same sound.
    const voice::PcmAudio tone = testkit::square_wave(22050, 0.04);
    testkit::write_voc(dir.path() / "TONE_A.VOC", tone, voice::VocCodec::Unsigned8);
    testkit::write_voc(dir.path() / "TONE_B.VOC", tone, voice::VocCodec::Unsigned8);
    testkit::write_wav(dir.path() / "TONE.WAV", tone);
    const std::string in = "'" + (dir.path() / "TONE.WAV").string() + "' ";
    const auto at = [&](const char *name) { return "'" + (dir.path() / name).string() + "'"; };
    struct Format {
        const char *what;
        const char *key;
        const char *file;
        std::string command;
    };
    // The order fixes the keys. The two VOC files take a and b, these five take c to g, and
    // LONG.FLAC and BIG.FLAC follow as h and i, so a new entry here moves those two letters as
    // well. The WAV needs no encoder because the file is already written, hence the command that
    // just succeeds.
    const Format formats[] = {
        {"WAV (22050 Hz 8-bit)",   "c", "TONE.WAV",  "true"                                  },
        {"FLAC (22050 Hz 16-bit)", "d", "TONE.FLAC", "sox " + in + "-b 16 " + at("TONE.FLAC")},
        {"Ogg Vorbis (22050 Hz)",  "e", "TONE.OGG",  "sox " + in + at("TONE.OGG")            },
        {"MP3 (22050 Hz)",         "f", "TONE.MP3",
         "ffmpeg -v error -y -i " + in + "-c:a libmp3lame " + at("TONE.MP3")                 },
        {"Opus (48000 Hz)",        "g", "TONE.OPUS",
         "ffmpeg -v error -y -i " + in + "-c:a libopus " + at("TONE.OPUS")                   },
    };
    std::string bank = "Bench\r\n\r\nTONE_A.VOC;A\r\nTONE_B.VOC;B\r\n";
    std::vector<bool> made;
    // The bank gets a line even when the encoder failed. Leaving it out would shift the letters of
    // the sounds after it; made tells the later loops which keys to pass over.
    for (const Format &f : formats) {
        made.push_back(run_quietly(f.command));
        bank += std::string(f.file) + ";" + f.what + "\r\n";
    }
    // A long FLAC at 44.1 kHz for the CPU, and one of about 200 MB for the memory.
    const bool long_made =
        run_quietly("sox -n -r 44100 -b 16 -c 2 " + at("LONG.FLAC") + " synth 60 sine 440");
    const bool big_made = run_quietly("sox -n -r 44100 -b 16 -c 2 " + at("BIG.FLAC") + " synth " +
                                      bench::fixed(big_seconds, 0) + " whitenoise");
    bank += "LONG.FLAC;Long\r\nBIG.FLAC;Big\r\n";
    dir.write("SOUND.1", bank);
    // The log exists before a board starts, and the same environment goes to each board and each
    // play below, so they share one log path.
    testkit::TimingLog log((dir.path() / "timing.log").string());
    const auto env = testkit::timing_env(log.path());

    bench::Table keys({"Key press starts", "presses", "first press handed ms", "handed median ms",
                       "handed p99 ms", "heard median ms"});
    std::optional<double> cpu_board;
    std::optional<double> cpu_presses;
    {
        e2e::PtyHarness term(e2e::sonikeys(dir, {"/B1"}, env));
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "streamed_formats: the board did not come up\n%s",
                         term.dump().c_str());
            return 1;
        }
        // Times one row. Silent presses are left out of the figures and shown beside the count, as
        // in "98 (2 silent)" for 100 presses.
        const auto row = [&](const std::string &what, std::vector<std::string> cycle) {
            // Kept out of the medians and given its own column, since a first press can include
            // work that later ones do not repeat.
            const std::optional<Times> first = key_to_sound(log, term, cycle.front());
            std::vector<double> handed;
            std::vector<double> heard;
            std::size_t silent = 0;
            for (std::size_t i = 0; i < presses; ++i) {
                const std::optional<Times> t = key_to_sound(log, term, cycle[i % cycle.size()]);
                if (!t) {
                    ++silent;
                    continue;
                }
                handed.push_back(t->handed_ms);
                heard.push_back(t->heard_ms);
            }
            const bench::Summary s = bench::summarise(handed);
            keys.row({what,
                      std::to_string(s.count) +
                          (silent ? " (" + std::to_string(silent) + " silent)" : ""),
                      first ? bench::fixed(first->handed_ms, 2) : "n/a", bench::fixed(s.median, 2),
                      bench::fixed(s.p99, 2), bench::fixed(bench::summarise(heard).median, 2)});
        };
        row("VOC read from its file (22050 Hz 8-bit)", {"b", "a"});
        for (std::size_t i = 0; i < std::size(formats); ++i) {
            if (made[i])
                row(formats[i].what, {formats[i].key});
            else
                keys.row({std::string(formats[i].what) + " (no encoder)", "0", "", "", "", ""});
        }
        // Fifty presses a second for five seconds, round the streamed formats.
        {
            // The letters of the formats that could be made, "cdefg" when all were. When it is
            // empty no key is sent and the figure stays n/a.
            std::string round;
            for (std::size_t i = 0; i < std::size(formats); ++i)
                round += made[i] ? formats[i].key : "";
            const auto before = e2e::cpu_seconds(term.pid());
            const auto started = std::chrono::steady_clock::now();
            for (std::size_t i = 0; !round.empty() && i < 250; ++i) {
                term.send(std::string(1, round[i % round.size()]));
                // Each deadline counts from the start and not from the last press, so late
                // wake-ups do not add up: press 0 waits until 20 ms and press 249 until 5000 ms.
                const auto due = started + std::chrono::milliseconds(20 * (i + 1));
                while (std::chrono::steady_clock::now() < due) {
                    term.pump();
                    std::this_thread::sleep_for(1ms);
                }
            }
            const auto after = e2e::cpu_seconds(term.pid());
            // The measured time is the divisor, not the planned five seconds: 0.4 s of CPU over 5
            // s of wall time gives 8 percent.
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (before && after && !round.empty())
                cpu_presses = (*after - *before) / wall * 100;
            term.press(e2e::Key::Space);
        }
        if (long_made) {
            term.send("h");
            // Lets the start of the sound pass, so the figure covers steady playing only.
            std::this_thread::sleep_for(1s);
            cpu_board =
                e2e::cpu_percent(term.pid(), std::chrono::duration<double>(cpu_seconds), &term);
            term.press(e2e::Key::Space);
        }
        term.press(e2e::Key::Esc);
        // The board has to be gone before play is measured, or the two would compete for the
        // machine.
        term.wait_exit();
    }
    std::optional<double> cpu_play;
    if (long_made && bench::have_program("play")) {
        const pid_t pid = bench::spawn({"play", "-q", "LONG.FLAC"}, env, dir.path());
        std::this_thread::sleep_for(1s);
        const auto before = bench::cpu_ns(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(cpu_seconds));
        const auto after = bench::cpu_ns(pid);
        // Nanoseconds over seconds times 1e7 is already a percentage: 50,000,000 ns over 10 s
        // gives 0.5.
        if (before && after)
            cpu_play = static_cast<double>(*after - *before) / (cpu_seconds * 1e7);
        // The file would play on for the rest of its 60 s, so play is ended here and then waited
        // for.
        kill(pid, SIGTERM);
        bench::wait_for(pid);
    }

    // Peak memory: ten seconds of the big FLAC, by the board and by play.
    std::optional<long> rss_board;
    std::optional<long> rss_play;
    std::optional<Times> big_key;
    // The program itself is needed, as a shell's built-in time has no %M. Without it the memory
    // figures and the big file's key time stay n/a.
    if (big_made && std::filesystem::exists(GnuTime)) {
        const auto board_out = dir.path() / "board.rss";
        e2e::Launch launch = e2e::sonikeys(dir, {"/B1"}, env);
        // Puts time's options and the board's program ahead of the board's own arguments. This
        // must come before launch.program is replaced, because it still needs the old value.
        launch.args.insert(launch.args.begin(),
                           {"-f", "%M", "-o", board_out.string(), launch.program});
        launch.program = GnuTime;
        {
            e2e::PtyHarness term(launch);
            if (e2e::wait_for_board(term)) {
                big_key = key_to_sound(log, term, "i");
                // The condition is never true, so this waits out the full ten seconds of playing.
                term.wait_until([](const e2e::PtyHarness &) { return false; }, 10s);
                term.press(e2e::Key::Space);
                term.press(e2e::Key::Esc);
                // GNU time writes its file only once its child has ended, so the board must leave
                // before the figure is read.
                term.wait_exit();
            }
        }
        rss_board = read_kib(board_out);
        if (bench::have_program("play")) {
            const auto out = dir.path() / "play.rss";
            // The trim makes play stop by itself after ten seconds, so no signal is needed and
            // time can write its figure.
            const pid_t pid = bench::spawn({GnuTime, "-f", "%M", "-o", out.string(), "play", "-q",
                                            "BIG.FLAC", "trim", "0", "10"},
                                           env, dir.path());
            bench::wait_for(pid);
            rss_play = read_kib(out);
        }
    }

    // The 60 ms, 40 ms and 10 s in these texts are written by hand; change them along with
    // QuietNs, the tone and the waits above.
    std::printf("### Streamed formats\n\nKey byte written to the pseudo-terminal to the first "
                "audible frame handed to ALSA (and heard, once what was queued ahead of it has "
                "played) on the timing device, in ms; %zu presses of each key after a first, "
                "60 ms of quiet apart, a sound of 40 ms of a 441 Hz square wave in every format. "
                "The VOC row alternates two keys, so that every press reads its file as a "
                "streamed key does.\n\n",
                presses);
    keys.print();
    // Taken from the file itself, since the length can be set by a knob and the packed size
    // depends on the encoder.
    const auto big_mb =
        std::filesystem::exists(dir.path() / "BIG.FLAC")
            ? static_cast<double>(std::filesystem::file_size(dir.path() / "BIG.FLAC")) / 1e6
            : 0.0;
    // The temporary strings behind each c_str() live until printf returns, so they can be passed
    // directly. Their order must follow the text.
    std::printf("\nCPU while LONG.FLAC (44100 Hz 16-bit stereo) plays, over %s s, %% of a core: "
                "sonikeys %s, play (sox) %s. At fifty presses a second round the streamed "
                "formats: sonikeys %s.\n\nPeak resident set playing BIG.FLAC (%s MB) for "
                "10 s, KiB: sonikeys %s, play (sox) %s; its key to the first frame handed to "
                "ALSA %s ms.\n\n",
                bench::fixed(cpu_seconds, 0).c_str(), text_of(cpu_board, 2).c_str(),
                text_of(cpu_play, 2).c_str(), text_of(cpu_presses, 2).c_str(),
                bench::fixed(big_mb, 1).c_str(),
                rss_board ? std::to_string(*rss_board).c_str() : "n/a",
                rss_play ? std::to_string(*rss_play).c_str() : "n/a",
                big_key ? bench::fixed(big_key->handed_ms, 2).c_str() : "n/a");
    return 0;
}
