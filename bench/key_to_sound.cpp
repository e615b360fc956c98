// Key to sound: the real board on a pseudo-terminal, playing into the timing device. Each
// figure is the time from the key byte written to the terminal to the first audible frame
// heard (leaving the device, after whatever was queued ahead of it), with the moment it was
// handed to ALSA beside it, for a sound already in the buffer and for one read from its file,
// beside starting aplay and sox's play per key press, timed the same way on the same device.
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Silence is judged against this by settle(): with the last loud block at 1000 ms, 1060 ms still
// counts as sounding and anything later as over. The report prints the same constant, so its text
// follows a change made here.
constexpr std::int64_t QuietNs = 60'000'000; // no frames for this long: the last sound is over
// Bounds both waits, for quiet in settle() and for sound in time_to_sound(), so a device that
// stays loud or a press that stays silent costs 5 s at a time and cannot hang the run.
constexpr std::int64_t GiveUpNs = 5'000'000'000;
// Sets how often the log is read, not how fine the figures are: those come from the stamps in the
// log's records.
constexpr auto PollEvery = 250us;

// Waits until the device has had no audible frames for a while, keeping the terminal drained.
void settle(testkit::TimingLog &log, const std::function<void()> &pump) {
    const std::int64_t give_up = testkit::monotonic_ns() + GiveUpNs;
    for (;;) {
        log.poll();
        const std::int64_t now = testkit::monotonic_ns();
        const auto last = log.last_audible_ns();
        // No audible block on record counts as quiet at once, so the first call on a fresh log
        // returns without sleeping. Running out of time ends the wait the same way, with no sign
        // of it to the caller.
        if (!last || now - *last > QuietNs || now > give_up)
            break;
        // A board that goes on drawing needs its output read while nothing else reads it; the
        // started players pass a pump that does nothing.
        pump();
        std::this_thread::sleep_for(PollEvery);
    }
    log.clear();
}

// Both figures count from the same moment, just before the press. They differ by the frames queued
// ahead: a block handed over at 5 ms that leaves the device at 12 ms gives handed 5, heard 12.
struct Times {
    double heard_ms = 0;
    double handed_ms = 0;
};

// From start() to the first audible block, or nullopt if none came.
std::optional<Times> time_to_sound(testkit::TimingLog &log, const std::function<void()> &pump,
                                   const std::function<std::optional<std::int32_t>()> &start,
                                   std::int64_t not_before_ns = 0) {
    settle(log, pump);
    // The earliest moment for the press, on the monotonic clock. The default of 0 is long past, so
    // the press then follows as soon as the device is quiet.
    while (testkit::monotonic_ns() < not_before_ns) {
        pump();
        std::this_thread::sleep_for(PollEvery);
    }
    // Taken before start(), so whatever start() does is part of the figure: writing a byte,
    // connecting a socket, or spawning a whole process.
    const std::int64_t t0 = testkit::monotonic_ns();
    // A started player gives its pid, which narrows the search in the log to that process; a press
    // on the board gives nullopt and leaves the search open.
    const std::optional<std::int32_t> pid = start();
    for (;;) {
        log.poll();
        if (const auto record = log.first_audible(t0, pid))
            return Times{static_cast<double>(testkit::heard_ns(*record) - t0) / 1e6,
                         static_cast<double>(record->monotonic_ns - t0) / 1e6};
        // Checked after the log has been searched, so a block that arrived during the last sleep
        // is still found before the press is given up as silent.
        if (testkit::monotonic_ns() - t0 > GiveUpNs)
            return std::nullopt;
        pump();
        std::this_thread::sleep_for(PollEvery);
    }
}

// Returns a connected descriptor that the caller must close, or -1 if either the socket or the
// connection failed; a socket that could not connect is closed here first.
int connect_unix(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminating null. The braces above zeroed the whole address, and stopping one
    // byte short of the array leaves that last zero in place.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Close-on-exec keeps the descriptor out of the programs this bench spawns later.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Does nothing on a negative descriptor, so a failed connect_unix() can be passed straight in.
// Nothing is reported here: a message that never arrives makes no sound, and the press is then
// counted as missed. MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would
// end the bench.
void send_line(int fd, std::string_view line) {
    if (fd >= 0)
        (void)send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// One row of the table. The two vectors grow together, one entry per press that was heard, while
// silent presses go to the counter alone: 200 presses with 3 silent leave 197 entries in each and
// missed at 3.
struct Case {
    std::string what;
    std::vector<double> ms; // heard
    std::vector<double> handed_ms;
    std::size_t missed = 0;

    void add(const std::optional<Times> &times) {
        if (!times) {
            ++missed;
            return;
        }
        ms.push_back(times->heard_ms);
        handed_ms.push_back(times->handed_ms);
    }
};

// The statistics cover heard presses only, so silent ones show beside the count, as in "197 (3
// silent)", and do not pull the median or p99.
void add_row(bench::Table &table, const Case &c) {
    const bench::Summary s = bench::summarise(c.ms);
    const bench::Summary h = bench::summarise(c.handed_ms);
    table.row(
        {c.what,
         std::to_string(s.count) + (c.missed ? " (" + std::to_string(c.missed) + " silent)" : ""),
         bench::fixed(s.median, 2), bench::fixed(s.p99, 2), bench::fixed(s.max, 2),
         bench::fixed(h.median, 2), bench::fixed(h.p99, 2)});
}

} // namespace

int main() {
    const std::size_t presses = bench::knob_count("BENCH_PRESSES", 200);
    // The knob is in milliseconds and is scaled before the cast, so fractions survive: 350 becomes
    // 350,000,000 ns and 0.5 becomes 500,000.
    const auto key_gap_ns = static_cast<std::int64_t>(bench::knob("BENCH_KEY_GAP_MS", 350) * 1e6);
    e2e::ScratchDir dir;
    dir.write_driver();
    // 40 ms of tone and the 60 ms of quiet after it come to about 100 ms, well under the default
    // key gap of 350 ms, so the gap and not the sound sets the pace of the board's keys.
    const voice::PcmAudio tone = testkit::square_wave(22050, 0.04);
    testkit::write_voc(dir.path() / "TONE_A.VOC", tone, voice::VocCodec::Unsigned8);
    // The same samples as TONE_A under another name: alternating the two makes each press ask for
    // a different file from the last, with nothing else changed.
    testkit::write_voc(dir.path() / "TONE_B.VOC", tone, voice::VocCodec::Unsigned8);
    testkit::write_voc(dir.path() / "TONE_C.VOC", testkit::square_wave(48000, 0.04),
                       voice::VocCodec::Signed16);
    testkit::write_wav(dir.path() / "TONE.WAV", tone);
    // At the device's own rate and channels, where a player started per press has least to do.
    voice::PcmAudio stereo = testkit::square_wave(48000, 0.04);
    stereo.channels = 2;
    // The mono samples are dropped and each is put back twice, since stereo data holds left and
    // right side by side: 7, -7 becomes 7, 7, -7, -7. The 1920 frames of 40 ms become 3840 samples
    // and last just as long.
    stereo.samples.clear();
    for (const std::int16_t sample : testkit::square_wave(48000, 0.04).samples)
        stereo.samples.insert(stereo.samples.end(), 2, sample);
    testkit::write_wav(dir.path() / "TONE48.WAV", stereo);
    // The order of the list gives the keys that the cases press: a for TONE_A, b for TONE_B, c for
    // TONE_C.
    dir.write("SOUND.1", "Bench\r\n\r\nTONE_A.VOC;A\r\nTONE_B.VOC;B\r\nTONE_C.VOC;C\r\n");

    // One log serves all the cases, so they must run one after another; each board is waited for
    // until it exits and each player is reaped before the next one starts.
    testkit::TimingLog log((dir.path() / "timing.log").string());
    const bool system_config = std::filesystem::exists(testkit::SystemAlsaConfig);

    // The summary picks cases by position, so the order of the calls below matters. 0 to 2 are the
    // board's and 3 to 6 the players' with the minimal config; 7 to 9 and 10 to 12 are the same
    // with the system config, if it exists; the three remote cases come last. A case added or
    // moved means changing those numbers.
    std::vector<Case> cases;
    // Runs one board through its three key cases under the given ALSA config. A board that does
    // not come up ends the whole bench, as the later positions in the list would be wrong without
    // its cases.
    const auto board_cases = [&](testkit::AlsaConfig config, const std::string &config_name) {
        e2e::PtyHarness term(e2e::sonikeys(dir, {"/B1"}, testkit::timing_env(log.path(), config)));
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "key_to_sound: the board did not come up\n%s",
                         term.dump().c_str());
            std::exit(1);
        }
        const auto pump = [&term] { term.pump(); };
        const auto board_case = [&](std::string what, std::vector<std::string> keys) {
            Case c{std::move(what) + ", " + config_name, {}, {}, 0};
            // The first press loads the file; the figures are of the presses after it.
            (void)time_to_sound(log, pump, [&] {
                // The last key of the set, so that the first measured press differs from it where
                // there are two: with b and a, this plays a and the loop then goes b, a, b, a,
                // never the same file twice running.
                term.send(keys.back());
                return std::nullopt;
            });
            std::int64_t last_ns = testkit::monotonic_ns();
            for (std::size_t i = 0; i < presses; ++i) {
                const std::string &key = keys[i % keys.size()];
                // Keys a user's distance apart, inside the board's grace period.
                c.add(time_to_sound(
                    log, pump,
                    [&] {
                        last_ns = testkit::monotonic_ns();
                        term.send(key);
                        return std::optional<std::int32_t>{};
                    },
                    last_ns + key_gap_ns));
            }
            cases.push_back(std::move(c));
        };
        board_case("sonikeys: key of the sound in the buffer (22050 Hz 8-bit, resampled)", {"a"});
        board_case("sonikeys: key of a sound read from its file (22050 Hz 8-bit)", {"b", "a"});
        board_case("sonikeys: key of the sound in the buffer (48000 Hz 16-bit, as the device)",
                   {"c"});
        term.press(e2e::Key::Space);
        term.press(e2e::Key::Esc);
        term.wait_exit();
    };

    const auto none = [] {};
    const auto peer_case = [&](std::string what, std::vector<std::string> argv,
                               testkit::AlsaConfig config, const std::string &config_name) {
        Case c{std::move(what) + ", " + config_name, {}, {}, 0};
        // A player that is not installed still gets its case, with no figures and none missed.
        // That keeps the positions of the later cases and does not fail the run.
        if (!bench::have_program(argv[0])) {
            c.what += " (not installed)";
            cases.push_back(std::move(c));
            return;
        }
        const auto env = testkit::timing_env(log.path(), config);
        for (std::size_t i = 0; i < presses; ++i) {
            pid_t pid = -1;
            const auto times = time_to_sound(log, none, [&] {
                // The pid is also kept outside the lambda, so the player can be reaped below even
                // when no sound was heard from it.
                pid = bench::spawn(argv, env, dir.path());
                return std::optional<std::int32_t>{pid};
            });
            // Waits for the player to end before the next press, so two of them never share the
            // device.
            bench::wait_for(pid);
            c.add(times);
        }
        cases.push_back(std::move(c));
    };

    const std::string minimal = "ALSA config: the device alone";
    const std::string system = "ALSA config: alsa.conf, then the device";
    board_cases(testkit::AlsaConfig::Minimal, minimal);
    peer_case("aplay TONE.WAV started per press",
              {"aplay", "-q", "-D", testkit::TimingDevice, "TONE.WAV"},
              testkit::AlsaConfig::Minimal, minimal);
    peer_case("play TONE.WAV (sox) started per press", {"play", "-q", "TONE.WAV"},
              testkit::AlsaConfig::Minimal, minimal);
    peer_case("aplay TONE48.WAV (48000 Hz 16-bit stereo) started per press",
              {"aplay", "-q", "-D", testkit::TimingDevice, "TONE48.WAV"},
              testkit::AlsaConfig::Minimal, minimal);
    peer_case("play TONE48.WAV (48000 Hz 16-bit stereo) started per press",
              {"play", "-q", "TONE48.WAV"}, testkit::AlsaConfig::Minimal, minimal);
    if (system_config) {
        board_cases(testkit::AlsaConfig::System, system);
        peer_case("aplay TONE.WAV started per press",
                  {"aplay", "-q", "-D", testkit::TimingDevice, "TONE.WAV"},
                  testkit::AlsaConfig::System, system);
        peer_case("play TONE.WAV (sox) started per press", {"play", "-q", "TONE.WAV"},
                  testkit::AlsaConfig::System, system);
        peer_case("aplay TONE48.WAV (48000 Hz 16-bit stereo) started per press",
                  {"aplay", "-q", "-D", testkit::TimingDevice, "TONE48.WAV"},
                  testkit::AlsaConfig::System, system);
    }

    // From outside the terminal, on a board of its own with its control socket: the key byte
    // again as the yardstick, the socket's message alone, and the whole `sonikeys --send a`.
    const std::size_t first_remote = cases.size();
    {
        const std::filesystem::path runtime = dir.path() / "run";
        std::filesystem::create_directory(runtime);
        // Replaces the mode given by the umask with owner-only access, as a runtime directory is
        // expected to have.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        auto env = testkit::timing_env(log.path(), testkit::AlsaConfig::Minimal);
        // The same environment goes to the board and to the `--send` command below, so both look
        // for the socket under this directory.
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["SONIKEYS_MIDI"] = "none";
        const e2e::Launch launch = e2e::sonikeys(dir, {"/B1"}, env);
        e2e::PtyHarness term(launch);
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "key_to_sound: the board did not come up\n%s",
                         term.dump().c_str());
            std::exit(1);
        }
        // The name holds the running board's pid, such as 1234.sock, so the path can only be built
        // once the board has been started.
        const std::string socket_path =
            (runtime / "sonikeys" / (std::to_string(term.pid()) + ".sock")).string();
        const auto pump = [&term] { term.pump(); };
        // Unlike the board's keys above, these presses keep no key gap: each comes as soon as
        // settle() finds the device quiet. The plain key byte is measured again here at that same
        // pace, so the three remote figures compare like with like.
        const auto remote_case = [&](std::string what, const std::function<void()> &press) {
            Case c{std::move(what) + ", " + minimal, {}, {}, 0};
            (void)time_to_sound(log, pump, [&] {
                press();
                return std::nullopt;
            });
            for (std::size_t i = 0; i < presses; ++i)
                c.add(time_to_sound(log, pump, [&] {
                    press();
                    return std::optional<std::int32_t>{};
                }));
            cases.push_back(std::move(c));
        };
        remote_case("sonikeys: key byte, the board with its control socket",
                    [&] { term.send("a"); });
        int peer = -1;
        remote_case("sonikeys: socket message SEND a (connect and send)", [&] {
            // The connection of the press before stays open until here, by which time its sound
            // has come and gone; the last one is closed after the case.
            if (peer >= 0)
                close(peer);
            peer = connect_unix(socket_path);
            send_line(peer, "SEND a\n");
        });
        if (peer >= 0)
            close(peer);
        pid_t sender = -1;
        remote_case("sonikeys --send a, the whole command", [&] {
            // Reaps the command of the press before, so at most one is left at a time; the last is
            // reaped after the case.
            if (sender > 0)
                bench::wait_for(sender);
            sender = bench::spawn({launch.program, "--send", "a"}, env, dir.path());
        });
        if (sender > 0)
            bench::wait_for(sender);
        term.press(e2e::Key::Space);
        term.press(e2e::Key::Esc);
        term.wait_exit();
    }

    std::printf("### Key to sound\n\nFrom the key byte written to the pseudo-terminal (or the "
                "player started) to the first audible frame heard, in milliseconds; %zu presses "
                "each, the board's keys %s ms apart (BENCH_KEY_GAP_MS, inside its grace "
                "period), a player started once the device has had no sound for %s ms. The "
                "device is the bench's ALSA plugin (an I/O plugin, which cannot take frames "
                "back), which plays at the real rate and stamps each block of frames it is "
                "handed with the frames still queued ahead of it: heard is when the first loud "
                "frame leaves the device, after those; handed is when it reached ALSA.\n\n",
                presses, bench::fixed(static_cast<double>(key_gap_ns) / 1e6, 0).c_str(),
                bench::fixed(static_cast<double>(QuietNs) / 1e6, 0).c_str());
    bench::Table table({"Key press starts", "presses", "heard median", "heard p99", "heard max",
                        "handed median", "handed p99"});
    for (const Case &c : cases)
        add_row(table, c);
    table.print();

    const auto median = [&](std::size_t i) { return bench::summarise(cases[i].ms).median; };
    const double buffered = median(0);
    // The player's time over the board's buffered one: 30 ms against 4 ms prints "7.5x". A
    // buffered median of 0 prints "0.0x" and avoids the division.
    const auto times = [&](double peer) {
        return bench::fixed(buffered > 0 ? peer / buffered : 0, 1) + "x";
    };
    std::printf("\nSummary: key heard %s ms median from the buffer (p99 %s ms), %s ms from "
                "its file; a player started per press (its time over the board's): aplay %s ms "
                "(%s), play %s ms (%s), "
                "aplay on a 48000 Hz stereo WAV %s ms (%s)",
                bench::fixed(buffered, 2).c_str(),
                bench::fixed(bench::summarise(cases[0].ms).p99, 2).c_str(),
                bench::fixed(median(1), 2).c_str(), bench::fixed(median(3), 2).c_str(),
                times(median(3)).c_str(), bench::fixed(median(4), 2).c_str(),
                times(median(4)).c_str(), bench::fixed(median(5), 2).c_str(),
                times(median(5)).c_str());
    // Positions 10 and 11 exist only when the system config cases ran, so the same condition must
    // guard them.
    if (system_config)
        std::printf("; with alsa.conf read first: aplay %s ms (%s), play %s ms (%s)",
                    bench::fixed(median(10), 2).c_str(), times(median(10)).c_str(),
                    bench::fixed(median(11), 2).c_str(), times(median(11)).c_str());
    std::printf(".\n\nFrom outside the terminal: key byte %s ms, socket message %s ms, "
                "`sonikeys --send a` %s ms (medians).\n\n",
                bench::fixed(median(first_remote), 2).c_str(),
                bench::fixed(median(first_remote + 1), 2).c_str(),
                bench::fixed(median(first_remote + 2), 2).c_str());
    // One silent press in any case fails the run, whatever the timings are.
    const bool ok =
        std::all_of(cases.begin(), cases.end(), [](const Case &c) { return c.missed == 0; });
    return ok ? 0 : 1;
}
