// The board on a desktop's sound server: a headless PipeWire started here, reached through
// pipewire-alsa and through ALSA's pulse plugin (to pipewire-pulse). From the key byte to the
// sink taking the sound's first loud frame, quiet and while another client plays at a quantum
// of 1024; the sound lost when presses come 60 ms apart; and what an idle board costs once its
// stream has gone idle. aplay started per press through the same server stands beside it.
#include "bench_support.h"
#include "sink_probe.h"
#include "sonikeys_fixture.h"
#include "sound_server.h"
#include "test_sounds.h"
#include "timing_log.h"
#include "voice/audio_engine.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string env_or_empty(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

using namespace std::chrono_literals;

constexpr std::int64_t GiveUpNs = 3'000'000'000;
constexpr std::int64_t TrainGapNs = 60'000'000; // presses 60 ms apart
constexpr std::size_t TrainPresses = 21;
// Presses in a row come this far apart: a typist's pace, well inside the grace period.
constexpr auto PressEvery = 250ms;
// Longer than the board's grace period, so that its stream has gone idle.
constexpr auto IdleAfter = 6s;
constexpr std::chrono::milliseconds IdleWindow = 3s;

struct Path {
    std::string what; // how the row names it
    std::string pcm;  // the ALSA PCM, as the distribution's configuration defines it
};

struct Row {
    std::string who;
    std::string path;
    std::string state;
    std::vector<double> ms;
    std::size_t missed = 0;
    std::size_t quantum_frames = 0; // the graph's, as the sound was heard
};

// Waits for first_loud after t0, keeping the terminal drained; the milliseconds from t0.
std::optional<double> wait_for_sound(const bench::SinkProbe &probe, std::int64_t t0,
                                     const std::function<void()> &pump) {
    while (testkit::monotonic_ns() - t0 < GiveUpNs) {
        if (const auto heard = probe.first_loud(t0))
            return static_cast<double>(*heard - t0) / 1e6;
        pump();
        std::this_thread::sleep_for(200us);
    }
    return std::nullopt;
}

// Until the sink has been quiet for a while and PressEvery has passed since `since`.
void settle(const bench::SinkProbe &probe, std::chrono::steady_clock::time_point since,
            const std::function<void()> &pump) {
    for (;;) {
        const std::int64_t now = testkit::monotonic_ns();
        const auto loud = probe.last_loud();
        const bool quiet = !loud || now - *loud > 80'000'000;
        if (quiet && std::chrono::steady_clock::now() - since >= PressEvery)
            return;
        pump();
        std::this_thread::sleep_for(1ms);
    }
}

void time_presses(bench::SinkProbe &probe, Row &row, std::size_t presses,
                  const std::function<void()> &press, const std::function<void()> &pump) {
    auto since = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < presses; ++i) {
        settle(probe, since, pump);
        probe.forget();
        const std::int64_t t0 = testkit::monotonic_ns();
        since = std::chrono::steady_clock::now();
        press();
        if (const auto ms = wait_for_sound(probe, t0, pump)) {
            row.ms.push_back(*ms);
            row.quantum_frames = probe.quantum_frames();
        } else
            ++row.missed;
    }
}

// Presses 60 ms apart of a sound longer than that: each restarts it, so the sink should hear
// it without a break. The quiet between the first sound and the last press, per press.
std::optional<double> lost_per_press(bench::SinkProbe &probe, const std::function<void()> &press,
                                     const std::function<void()> &pump) {
    settle(probe, std::chrono::steady_clock::now(), pump);
    probe.forget();
    const std::int64_t t0 = testkit::monotonic_ns();
    for (std::size_t i = 0; i < TrainPresses; ++i) {
        const std::int64_t at = t0 + static_cast<std::int64_t>(i) * TrainGapNs;
        while (testkit::monotonic_ns() < at) {
            pump();
            std::this_thread::sleep_for(200us);
        }
        press();
    }
    const auto first = probe.first_loud(t0);
    const std::int64_t span = static_cast<std::int64_t>(TrainPresses - 1) * TrainGapNs;
    while (first && testkit::monotonic_ns() < *first + span + 200'000'000) {
        pump();
        std::this_thread::sleep_for(1ms);
    }
    if (!first)
        return std::nullopt;
    return probe.quiet_ms(*first, *first + span) / static_cast<double>(TrainPresses - 1);
}

struct Idle {
    std::optional<double> board_cpu_percent;
    std::optional<double> board_per_s;
    std::optional<double> server_per_s;
    std::string sink_state;
};

Idle measure_idle(pid_t board, pid_t server, const bench::SoundServer &sound_server,
                  const std::function<void()> &pump, std::chrono::seconds settle_for,
                  std::chrono::milliseconds window = IdleWindow) {
    const auto until = std::chrono::steady_clock::now() + settle_for;
    while (std::chrono::steady_clock::now() < until) {
        pump();
        std::this_thread::sleep_for(20ms);
    }
    const auto board_before = bench::context_switches(board);
    const auto board_cpu_before = bench::cpu_ns(board);
    const auto server_before = bench::context_switches(server);
    const auto start = std::chrono::steady_clock::now();
    // The bench sleeps rather than pumps here: a board that writes nothing needs no reader.
    std::this_thread::sleep_for(window);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto board_after = bench::context_switches(board);
    const auto board_cpu_after = bench::cpu_ns(board);
    const auto server_after = bench::context_switches(server);
    Idle idle;
    if (board_before && board_after)
        idle.board_per_s = static_cast<double>(*board_after - *board_before) / seconds;
    if (board_cpu_before && board_cpu_after)
        idle.board_cpu_percent =
            100.0 * static_cast<double>(*board_cpu_after - *board_cpu_before) / 1e9 / seconds;
    if (server_before && server_after)
        idle.server_per_s = static_cast<double>(*server_after - *server_before) / seconds;
    idle.sink_state = sound_server.sink_state();
    pump();
    return idle;
}

std::string per_second(const std::optional<double> &value) {
    return value ? bench::fixed(*value, 1) : std::string("n/a");
}

std::string ms_text(const std::optional<double> &value) {
    return value ? bench::fixed(*value, 2) : std::string("n/a");
}

void print_skip(const std::string &why) {
    std::printf("### On a sound server\n\nSkipped: %s.\n\n", why.c_str());
    std::fprintf(stderr, "sound_server: skipped: %s\n", why.c_str());
}

} // namespace

int main() {
    const double idle_s = bench::knob("BENCH_IDLE_SECONDS", 10);
    const std::size_t idle_keys = bench::knob_count("BENCH_IDLE_KEYS", 3);
    bench::SoundServer server;
    if (!server.ready()) {
        print_skip(server.failure());
        return 0;
    }
    bench::SinkProbe probe(bench::SoundServer::SinkName);
    if (!probe.connected()) {
        print_skip("the bench's own client could not reach the server");
        return 0;
    }
    const std::size_t presses = bench::knob_count("BENCH_SERVER_PRESSES", 60);

    // How the probe's stamps relate to a client's writes: a click written by a client at a
    // cycle's start is taken by the sink one cycle later, the graph's own pipeline. A figure
    // of exactly one quantum (21.33 ms at 1024 frames) says the stamps are cycle-exact.
    probe.listen(true);
    probe.play_busy(true);
    std::this_thread::sleep_for(500ms);
    std::vector<double> click_ms;
    for (int i = 0; i < 20; ++i) {
        probe.forget();
        if (const auto clicked = probe.click()) {
            std::this_thread::sleep_for(100ms);
            if (const auto heard = probe.first_loud(*clicked - 1'000'000'000))
                click_ms.push_back(static_cast<double>(*heard - *clicked) / 1e6);
        }
    }
    probe.play_busy(false);

    e2e::ScratchDir dir;
    dir.write_driver();
    const voice::PcmAudio tone = testkit::square_wave(22050, 0.04);
    const voice::PcmAudio long_tone = testkit::square_wave(22050, 0.3);
    testkit::write_voc(dir.path() / "TONE.VOC", tone, voice::VocCodec::Unsigned8);
    testkit::write_voc(dir.path() / "LONG.VOC", long_tone, voice::VocCodec::Unsigned8);
    testkit::write_wav(dir.path() / "TONE.WAV", tone);
    testkit::write_wav(dir.path() / "LONG.WAV", long_tone);
    dir.write("SOUND.1", "Bench\r\n\r\nTONE.VOC;Tone\r\nLONG.VOC;Long\r\n");

    const std::vector<Path> paths = {
        {"pipewire-alsa",                       "pipewire"},
        {"ALSA pulse plugin to pipewire-pulse", "pulse"   },
    };
    std::vector<Row> rows;
    std::vector<std::pair<std::string, std::optional<double>>> losses;
    std::vector<std::pair<std::string, Idle>> idles;
    std::vector<std::pair<std::string, std::string>> names;

    // BENCH_SERVER_PATHS=pulse measures one path alone.
    const char *only = std::getenv("BENCH_SERVER_PATHS");
    for (const Path &path : paths) {
        if (only != nullptr && std::string(only).find(path.pcm) == std::string::npos)
            continue;
        // The distribution's ALSA configuration, as on a desktop, with the server's plugins
        // that run.sh unpacked beside it (ALSA_CONFIG_PATH and ALSA_PLUGIN_DIR, which aplay
        // inherits too); without them, the distribution's alone.
        e2e::Launch launch = e2e::sonikeys(dir,
                                           {
                                               "/B1"
        },
                                           {{"AUDIODEV", path.pcm}});
        // The server's runtime folder, which the board's clients find the server in.
        launch.env["XDG_RUNTIME_DIR"] = env_or_empty("XDG_RUNTIME_DIR");
        for (const char *name : {"ALSA_CONFIG_PATH", "ALSA_PLUGIN_DIR"}) {
            if (const char *value = std::getenv(name))
                launch.env[name] = value;
            else
                launch.unset_env.push_back(name);
        }
        probe.listen(false);
        e2e::PtyHarness term(launch);
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "sound_server: the board did not come up on %s\n%s",
                         path.pcm.c_str(), term.dump().c_str());
            rows.push_back({"sonikeys", path.what, "did not come up", {}, presses, 0});
            continue;
        }
        const auto pump = [&term] { term.pump(); };
        idles.emplace_back("sonikeys on " + path.what + ", from start-up, before any sound",
                           measure_idle(term.pid(), server.server_pid(), server, pump, 1s));
        probe.listen(true);
        std::this_thread::sleep_for(300ms);
        const auto press_a = [&term] { term.send("a"); };
        // The first press loads the file; the figures are of the presses after it.
        term.send("a");
        term.pump(std::chrono::milliseconds(200));
        for (const std::string &stream : server.stream_names())
            names.emplace_back(path.what, stream);
        for (const bool busy : {false, true}) {
            probe.play_busy(busy);
            std::this_thread::sleep_for(300ms);
            Row row{"sonikeys, key of the sound in the buffer",
                    path.what,
                    busy ? "another client at quantum 1024" : "quiet",
                    {},
                    0};
            time_presses(probe, row, presses, press_a, pump);
            rows.push_back(std::move(row));
        }
        probe.play_busy(false);
        term.send("b");
        losses.emplace_back("sonikeys on " + path.what,
                            lost_per_press(
                                probe, [&term] { term.send("b"); }, pump));
        // Within the grace period the stream runs on silence: what that costs, against what
        // a key pays once the stream has stopped.
        probe.listen(false);
        idles.emplace_back("sonikeys on " + path.what + ", within the grace period",
                           measure_idle(term.pid(), server.server_pid(), server, pump, 0s,
                                        voice::AudioEngine::DefaultGrace / 2));
        idles.emplace_back(
            "sonikeys on " + path.what + ", idle after its last sound",
            measure_idle(term.pid(), server.server_pid(), server, pump,
                         std::chrono::duration_cast<std::chrono::seconds>(IdleAfter)));
        probe.listen(true);
        std::this_thread::sleep_for(300ms);
        Row woken{"sonikeys, first key after the grace period", path.what, "quiet", {}, 0, 0};
        time_presses(probe, woken, 1, press_a, pump);
        rows.push_back(std::move(woken));
        // The first key after a quiet spell well past the grace period, again and again.
        for (const bool busy : {false, true}) {
            probe.play_busy(busy);
            Row row{"sonikeys, first key after " + bench::fixed(idle_s, 0) + " s of quiet",
                    path.what,
                    busy ? "another client at quantum 1024" : "quiet",
                    {},
                    0};
            for (std::size_t k = 0; k < idle_keys; ++k) {
                term.pump(std::chrono::milliseconds(static_cast<long>(idle_s * 1000)));
                time_presses(probe, row, 1, press_a, pump);
            }
            rows.push_back(std::move(row));
        }
        probe.play_busy(false);
        term.press(e2e::Key::Esc);
        term.wait_exit();

        probe.listen(true);
        std::this_thread::sleep_for(300ms);
        const auto none = [] {};
        for (const bool busy : {false, true}) {
            probe.play_busy(busy);
            std::this_thread::sleep_for(300ms);
            Row row{"aplay TONE.WAV started per press",
                    path.what,
                    busy ? "another client at quantum 1024" : "quiet",
                    {},
                    0};
            pid_t pid = -1;
            time_presses(
                probe, row, presses,
                [&] {
                    if (pid > 0)
                        bench::wait_for(pid);
                    pid = bench::spawn({"aplay", "-q", "-D", path.pcm, "TONE.WAV"}, {}, dir.path());
                },
                none);
            if (pid > 0)
                bench::wait_for(pid);
            rows.push_back(std::move(row));
        }
        probe.play_busy(false);
        // A script that plays each press stops the one before, as the board does.
        pid_t playing = -1;
        losses.emplace_back("aplay LONG.WAV started per press, stopping the one before",
                            lost_per_press(
                                probe,
                                [&] {
                                    if (playing > 0) {
                                        kill(playing, SIGTERM);
                                        bench::wait_for(playing);
                                    }
                                    playing =
                                        bench::spawn({"aplay", "-q", "-D", path.pcm, "LONG.WAV"},
                                                     {}, dir.path());
                                },
                                none));
        losses.back().first += " (" + path.what + ")";
        if (playing > 0)
            bench::wait_for(playing);
        probe.listen(false);
    }

    std::printf("### On a sound server\n\n"
                "A headless PipeWire with wireplumber and pipewire-pulse, started by the bench "
                "with a null sink. Key byte (or player started) to the sink taking the sound's "
                "first loud frame, in milliseconds, %zu presses %lld ms apart: the bench hears "
                "the sink through a passive capture of its monitor, each frame stamped with the "
                "graph cycle the sink took it in (a click that a client writes at a cycle's "
                "start is stamped %s ms later, one quantum of 1024 frames: the stamps are "
                "exact to the cycle). The other client plays silence at a quantum of "
                "1024 frames.\n\n",
                presses, static_cast<long long>(std::chrono::milliseconds(PressEvery).count()),
                ms_text(click_ms.empty() ? std::nullopt
                                         : std::optional<double>(bench::summarise(click_ms).median))
                    .c_str());
    bench::Table table({"Key press starts", "path", "while", "quantum", "presses", "heard median",
                        "heard p99", "heard max"});
    for (const Row &row : rows) {
        const bench::Summary s = bench::summarise(row.ms);
        table.row({row.who, row.path, row.state, std::to_string(row.quantum_frames),
                   std::to_string(s.count) +
                       (row.missed ? " (" + std::to_string(row.missed) + " silent)" : ""),
                   bench::fixed(s.median, 2), bench::fixed(s.p99, 2), bench::fixed(s.max, 2)});
    }
    table.print();

    std::printf("\nSound lost when presses come 60 ms apart (%zu presses of a 300 ms sound): "
                "quiet at the sink between the first sound and the last press, per press.\n\n",
                TrainPresses);
    bench::Table loss_table({"Presses", "ms lost per press"});
    for (const auto &[who, ms] : losses)
        loss_table.row({who, ms_text(ms)});
    loss_table.print();

    std::printf("\nThe board's CPU (schedstat) and wake-ups a second (context switches of every "
                "thread) over %lld s (half the grace period within it), the server's wake-ups, and "
                "the sink's state as pactl lists "
                "it. The grace period is %lld ms.\n\n",
                static_cast<long long>(IdleWindow.count() / 1000),
                static_cast<long long>(voice::AudioEngine::DefaultGrace.count()));
    bench::Table idle_table(
        {"Board", "board % of a core", "board wake-ups/s", "server wake-ups/s", "sink"});
    for (const auto &[who, idle] : idles)
        idle_table.row({who,
                        idle.board_cpu_percent ? bench::fixed(*idle.board_cpu_percent, 2) : "n/a",
                        per_second(idle.board_per_s), per_second(idle.server_per_s),
                        idle.sink_state.empty() ? "n/a" : idle.sink_state});
    idle_table.print();

    std::printf("\nThe board's stream as pactl lists it (application.name / media.name / "
                "media.role / application.icon_name).\n\n");
    bench::Table name_table({"Path", "stream"});
    for (const auto &[path, stream] : names)
        name_table.row({path, stream});
    name_table.print();
    std::printf("\n");
    return 0;
}
