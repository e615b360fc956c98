// The board on a real PulseAudio: the daemon that bench/run.sh unpacked into the build folder,
// started here headless with one null sink, in a runtime folder of its own. The board reaches
// it through ALSA's pulse plugin; a client of the bench hears the sink's monitor. From the key
// byte to the sink's first loud frame, quiet and while another client plays, for keys 250 ms
// apart and for the first key after a quiet spell, beside aplay started per press.
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_log.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Measures how long a key press takes to become audible through a private PulseAudio server. The
// PulseDaemon object comes first, because its constructor sets the environment through which the
// later clients and started programs find the server. A MonitorProbe thread then records the
// sink's monitor and keeps, under a mutex, the times at which sound began. For each press,
// time_presses waits for silence, drops old onsets, takes the time, presses and polls the probe
// for the first onset since. The rows are gathered in a fixed order, which the summary at the end
// relies on by index.
constexpr const char *SinkName = "sonikeys-bench-sink";
constexpr std::uint32_t RateHz = 48000;
constexpr unsigned Channels = 2;
constexpr std::size_t ReadFrames = 48; // a millisecond a read
// Three seconds, used twice: as the longest wait for a press to be heard, after which it counts as
// missed, and as the longest wait in settle for the sink to fall silent.
constexpr std::int64_t GiveUpNs = 3'000'000'000;
constexpr auto PressEvery = 250ms;

// A std::string must not be built from a null pointer, so an unset variable becomes an empty
// string. Callers cannot tell unset from empty here; where that matters, main calls getenv itself.
std::string env_or_empty(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The daemon, started from the unpacked tree, with its log and sockets in a folder of its own.
class PulseDaemon {
public:
    // Reports trouble through failure_ instead of throwing, so main can print a reason and skip
    // the bench. An empty failure_ after construction means that the server's socket has appeared.
    PulseDaemon() {
        const std::string binary = env_or_empty("BENCH_PULSEAUDIO");
        if (binary.empty()) {
            failure_ = "no unpacked PulseAudio (BENCH_PULSEAUDIO unset)";
            return;
        }
        // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a mutable string.
        // folder_ is set only after it succeeds, which keeps the destructor from removing a folder
        // that was not made here.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sonikeys-pulse.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            failure_ = "no temporary folder";
            return;
        }
        folder_ = pattern;
        const std::filesystem::path run = folder_ / "run";
        std::filesystem::create_directories(run);
        // Mode 0700, as the XDG rules ask of a runtime folder.
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon is started to read it.
        std::ofstream(folder_ / "bench.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1\n"
            << "load-module module-null-sink sink_name=" << SinkName << " rate=" << RateHz
            << " channels=" << Channels << "\n"
            << "set-default-sink " << SinkName
            << "\n"
            // As a desktop's default.pa has it: an idle sink suspends.
            << "load-module module-suspend-on-idle\n";
        // With autospawn off, a client that finds no server gets an error instead of starting
        // another daemon, whose figures would be mistaken for this one's.
        std::ofstream(folder_ / "client.conf") << "autospawn = no\n";
        // This process and the programs it starts reach this daemon, and no other one.
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        // The socket's path follows from XDG_RUNTIME_DIR: with run as the runtime folder, the
        // native protocol module listens at run/pulse/native. The wait below looks for the same
        // path, so the two must change together. These setenv calls affect the whole process and
        // come before the probe starts its thread.
        setenv("PULSE_SERVER", ("unix:" + (run / "pulse" / "native").string()).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (folder_ / "client.conf").c_str(), 1);
        setenv("PULSE_COOKIE", (folder_ / "cookie").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The unpacked libraries are named in the daemon's own map and not with setenv, so this
        // process does not hand them on to the board or aplay through its environment.
        const std::map<std::string, std::string> env = {
            {"HOME",            folder_.string()                     },
            {"LD_LIBRARY_PATH", env_or_empty("BENCH_PULSEAUDIO_LIBS")},
        };
        // -n leaves out the default startup script, so only bench.pa is loaded. An idle time of -1
        // keeps the daemon from leaving while no client is connected, and staying in the
        // foreground keeps pid_ the daemon's own.
        pid_ = bench::spawn({binary, "-n", "-F", (folder_ / "bench.pa").string(), "--daemonize=no",
                             "--exit-idle-time=-1", "--use-pid-file=no",
                             "--dl-search-path=" + env_or_empty("BENCH_PULSEAUDIO_MODULES"),
                             "--log-target=stderr"},
                            env, bench::SpawnOptions{folder_, folder_ / "pulseaudio.log", true});
        // The socket's appearance is the sign of readiness, looked for every 20 ms for up to 10 s.
        // An early exit is noticed by waitpid, which also reaps the child; pid_ then goes back to
        // -1 so that the destructor does not signal a number the system may have given to another
        // process. After a timeout pid_ stays set, and the destructor stops the daemon.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < limit) {
            if (std::filesystem::exists(run / "pulse" / "native"))
                return;
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        failure_ = "PulseAudio did not start (see " + (folder_ / "pulseaudio.log").string() + ")";
    }
    ~PulseDaemon() {
        if (pid_ > 0) {
            // A negative number signals the whole process group, so this needs the daemon to lead
            // a group of its own.
            kill(-pid_, SIGTERM);
            bench::wait_for(pid_);
        }
        // After a failed start the folder stays, since the failure message points to the log
        // inside it. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        if (!folder_.empty() && failure_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    // A copy would stop the same process and remove the same folder a second time.
    PulseDaemon(const PulseDaemon &) = delete;
    PulseDaemon &operator=(const PulseDaemon &) = delete;

    const std::string &failure() const { return failure_; }
    // Asks the binary itself, through a shell, and keeps the first line without its trailing
    // newline and spaces. The result is empty if the command prints nothing.
    std::string version() const {
        const std::string binary = env_or_empty("BENCH_PULSEAUDIO");
        std::string text;
        if (FILE *pipe = popen(("LD_LIBRARY_PATH='" + env_or_empty("BENCH_PULSEAUDIO_LIBS") +
                                "' '" + binary + "' --version 2>/dev/null")
                                   .c_str(),
                               "r")) {
            char line[256];
            if (std::fgets(line, sizeof line, pipe) != nullptr)
                text = line;
            pclose(pipe);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string failure_;
};

// Shared by the probe and the busy client, with the same rate and channels that bench.pa gives the
// null sink, so neither stream needs a rate conversion in the server.
pa_sample_spec sample_spec() {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = RateHz;
    format.channels = Channels;
    return format;
}

// Hears the sink: a recording of its monitor in reads of a millisecond, each loud frame dated
// by when its read returned, less the frames after it and the stream's own latency.
class MonitorProbe {
public:
    MonitorProbe() {
        const pa_sample_spec format = sample_spec();
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // The fragment size is in bytes: 48 frames of 2 channels at 2 bytes each are 192. It asks
        // the server to deliver about a millisecond at a time; larger fragments would make reads
        // return late and in bursts.
        attr.fragsize = static_cast<std::uint32_t>(ReadFrames * Channels * 2);
        int error = 0;
        const std::string monitor = std::string(SinkName) + ".monitor";
        stream_ = pa_simple_new(nullptr, "sonikeys bench probe", PA_STREAM_RECORD, monitor.c_str(),
                                "monitor", &format, nullptr, &attr, &error);
        // Started in the constructor's body, when the members declared after thread_ (the flag,
        // the mutex and the lists) are already initialised. Without a stream no thread starts, and
        // connected() tells the caller.
        if (stream_ != nullptr)
            thread_ = std::thread([this] { run(); });
    }
    ~MonitorProbe() {
        // The order matters: the thread uses stream_ until it returns, so it is joined before the
        // stream is freed. It looks at the flag between reads, so the join lasts until the read in
        // progress returns.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (stream_ != nullptr)
            pa_simple_free(stream_);
    }
    MonitorProbe(const MonitorProbe &) = delete;
    MonitorProbe &operator=(const MonitorProbe &) = delete;

    bool connected() const { return stream_ != nullptr; }
    // Onsets dated before t0 belong to an earlier sound and are passed over. The answer is the
    // time the sound began, not the time of the call, so polling late does not lengthen the
    // figure.
    std::optional<std::int64_t> first_loud(std::int64_t t0_ns) const {
        const std::lock_guard lock(mutex_);
        for (const std::int64_t at : onsets_)
            if (at >= t0_ns)
                return at;
        return std::nullopt;
    }
    // The latest loud frame, whether or not it began a sound. forget() leaves it alone, so settle
    // can still tell how long ago the sink was last loud.
    std::optional<std::int64_t> last_loud() const {
        const std::lock_guard lock(mutex_);
        return last_loud_;
    }
    void forget() {
        const std::lock_guard lock(mutex_);
        onsets_.clear();
    }

private:
    void run() {
        std::vector<std::int16_t> block(ReadFrames * Channels);
        // Kept across blocks, so a sound running over the end of a read is not taken for a new
        // one. An onset is a loud frame that follows a quiet one.
        bool loud_before = false;
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(stream_, block.data(), block.size() * 2, &error) < 0)
                return;
            const std::int64_t now = testkit::monotonic_ns();
            const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
            // Locked only after the blocking read and the latency query, so a caller asking for an
            // onset does not have to wait for audio to arrive.
            const std::lock_guard lock(mutex_);
            for (std::size_t f = 0; f < ReadFrames; ++f) {
                bool loud = false;
                for (unsigned c = 0; c < Channels; ++c)
                    loud = loud || std::abs(block[f * Channels + c]) >= testkit::AudibleLevel;
                if (!loud) {
                    loud_before = false;
                    continue;
                }
                // Latency comes in microseconds, hence the factor of 1000. The frames from f to
                // the block's end are taken off as well: for f = 0 that is 48 frames or 1,000,000
                // ns, for f = 47 one frame or 20,833 ns. With a latency of 5000 us, the first
                // frame is dated 6 ms before the read returned.
                const std::int64_t at =
                    now - static_cast<std::int64_t>(latency) * 1000 -
                    static_cast<std::int64_t>(ReadFrames - f) * 1'000'000'000 / RateHz;
                if (!loud_before)
                    onsets_.push_back(at);
                last_loud_ = at;
                loud_before = true;
            }
        }
    }

    pa_simple *stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::int64_t> onsets_;
    std::optional<std::int64_t> last_loud_;
};

// Another client playing silence, as a desktop's other programs keep the sink running.
class BusyClient {
public:
    // The samples are zeros, so this client keeps the sink in use without giving the probe an
    // onset. Each write is 480 frames, 10 ms; pa_simple_write blocks once the stream's buffer is
    // full, and that paces the loop.
    BusyClient() {
        const pa_sample_spec format = sample_spec();
        int error = 0;
        stream_ = pa_simple_new(nullptr, "sonikeys bench busy", PA_STREAM_PLAYBACK, SinkName,
                                "busy", &format, nullptr, nullptr, &error);
        if (stream_ != nullptr)
            thread_ = std::thread([this] {
                const std::vector<std::int16_t> silence(480 * Channels, 0);
                int ignored = 0;
                while (!stop_ && pa_simple_write(stream_, silence.data(), silence.size() * 2,
                                                 &ignored) >= 0) {
                }
            });
    }
    ~BusyClient() {
        // As in the probe, the thread has to be joined before the stream it writes to is freed.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (stream_ != nullptr)
            pa_simple_free(stream_);
    }
    BusyClient(const BusyClient &) = delete;
    BusyClient &operator=(const BusyClient &) = delete;

private:
    pa_simple *stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Polls every 200 us and gives the milliseconds from t0 to the onset's own date, or nothing after
// GiveUpNs. pump runs between polls to keep the board's terminal serviced while waiting.
std::optional<double> wait_for_sound(const MonitorProbe &probe, std::int64_t t0,
                                     const std::function<void()> &pump) {
    while (testkit::monotonic_ns() - t0 < GiveUpNs) {
        if (const auto heard = probe.first_loud(t0))
            return static_cast<double>(*heard - t0) / 1e6;
        pump();
        std::this_thread::sleep_for(200us);
    }
    return std::nullopt;
}

// Until the sink has heard nothing loud for a while.
void settle(const MonitorProbe &probe, const std::function<void()> &pump) {
    const std::int64_t give_up = testkit::monotonic_ns() + GiveUpNs;
    while (testkit::monotonic_ns() < give_up) {
        const auto last = probe.last_loud();
        // Returns at once if nothing loud was ever heard. Otherwise it wants 80 ms of quiet, twice
        // the length of the 40 ms test tone. If that does not come within GiveUpNs the caller goes
        // on all the same.
        if (!last || testkit::monotonic_ns() - *last > 80'000'000)
            return;
        pump();
        std::this_thread::sleep_for(1ms);
    }
}

// Missed presses are counted apart and add nothing to ms, so the medians and maxima describe the
// heard presses alone.
struct Row {
    std::string who;
    std::string state;
    std::vector<double> ms;
    std::size_t missed = 0;
};

void time_presses(MonitorProbe &probe, Row &row, std::size_t presses,
                  const std::function<void()> &press, const std::function<void()> &pump,
                  std::chrono::milliseconds gap) {
    for (std::size_t i = 0; i < presses; ++i) {
        // The gap runs from start to start and includes the settling and the wait for the sound.
        // With a gap of 250 ms and 40 ms spent on both, 210 ms are left to wait; if a press took
        // longer than the gap, the next follows at once.
        const auto next = std::chrono::steady_clock::now() + gap;
        settle(probe, pump);
        // Old onsets are dropped before the press, so the one this press causes cannot be lost. t0
        // is taken just before press(), which puts the cost of sending the key or starting aplay
        // into the figure.
        probe.forget();
        const std::int64_t t0 = testkit::monotonic_ns();
        press();
        if (const auto ms = wait_for_sound(probe, t0, pump))
            row.ms.push_back(*ms);
        else
            ++row.missed;
        while (std::chrono::steady_clock::now() < next) {
            pump();
            std::this_thread::sleep_for(1ms);
        }
    }
}

} // namespace

int main() {
    const std::size_t presses = bench::knob_count("BENCH_SERVER_PRESSES", 60);
    const double idle_s = bench::knob("BENCH_IDLE_SECONDS", 10);
    const std::size_t idle_keys = bench::knob_count("BENCH_IDLE_KEYS", 3);
    std::printf("### On a real PulseAudio\n\n");
    // Declared before the probe and the other clients, so it is destroyed after them and their
    // streams close while the server is still running.
    PulseDaemon daemon;
    if (!daemon.failure().empty()) {
        // A missing or failed daemon is a skip and exits with 0, while a running server whose
        // monitor cannot be recorded exits with 1.
        std::printf("Skipped: %s.\n\n", daemon.failure().c_str());
        return 0;
    }
    MonitorProbe probe;
    if (!probe.connected()) {
        std::printf("Skipped: the sink's monitor could not be recorded.\n\n");
        return 1;
    }
    e2e::ScratchDir dir;
    dir.write_driver();
    const voice::PcmAudio tone = testkit::square_wave(22050, 0.04);
    testkit::write_voc(dir.path() / "TONE.VOC", tone, voice::VocCodec::Unsigned8);
    testkit::write_wav(dir.path() / "TONE.WAV", tone);
    voice::PcmAudio stereo{48000, 2, {}};
    // Doubles each mono sample for left and right: a, b becomes a, a, b, b. TONE48.WAV thus has
    // the sink's own rate and channel count, while TONE.WAV needs converting from 22050 Hz mono.
    for (const std::int16_t sample : testkit::square_wave(48000, 0.04).samples)
        stereo.samples.insert(stereo.samples.end(), 2, sample);
    testkit::write_wav(dir.path() / "TONE48.WAV", stereo);
    dir.write("SOUND.1", "Bench\r\n\r\nTONE.VOC;Tone\r\n");

    std::vector<Row> rows;
    {
        e2e::Launch launch = e2e::sonikeys(dir,
                                           {
                                               "/B1"
        },
                                           {{"AUDIODEV", "pulse"}});
        // The daemon's runtime folder, and the pulse plugin that run.sh unpacked beside the
        // distribution's configuration.
        launch.env["XDG_RUNTIME_DIR"] = env_or_empty("XDG_RUNTIME_DIR");
        // A variable that is set is passed on and one that is not is explicitly unset for the
        // board, so an empty value is not confused with a missing one.
        for (const char *name : {"ALSA_CONFIG_PATH", "ALSA_PLUGIN_DIR"}) {
            if (const char *value = std::getenv(name))
                launch.env[name] = value;
            else
                launch.unset_env.push_back(name);
        }
        e2e::PtyHarness term(launch);
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "pulseaudio: the board did not come up\n%s", term.dump().c_str());
            return 1;
        }
        const auto pump = [&term] { term.pump(); };
        const auto press = [&term] { term.send("a"); };
        // The first press loads the file and opens the stream; the figures are of those after.
        press();
        term.pump(1s);
        for (const bool busy : {false, true}) {
            // Lives until the end of this round, so the busy client plays through both rows timed
            // below. The pause after it gives its stream time to start.
            std::optional<BusyClient> other;
            if (busy)
                other.emplace();
            std::this_thread::sleep_for(300ms);
            const std::string state = busy ? "another client playing" : "quiet";
            Row row{"sonikeys, key of the sound in the buffer, keys 250 ms apart", state, {}, 0};
            time_presses(probe, row, presses, press, pump, PressEvery);
            rows.push_back(std::move(row));
            Row first{"sonikeys, first key after " + bench::fixed(idle_s, 0) + " s of quiet",
                      state,
                      {},
                      0};
            // The same loop with the idle time as its gap: at the defaults, 3 keys 10 s apart take
            // about half a minute in each state.
            time_presses(probe, first, idle_keys, press, pump,
                         std::chrono::milliseconds(static_cast<long>(idle_s * 1000)));
            rows.push_back(std::move(first));
        }
        // The board exits before aplay is timed, so its stream is not there to keep the sink in
        // use during those rows.
        term.press(e2e::Key::Space);
        term.press(e2e::Key::Esc);
        term.wait_exit();
    }
    for (const std::string wav : {"TONE.WAV", "TONE48.WAV"}) {
        for (const bool busy : {false, true}) {
            std::optional<BusyClient> other;
            if (busy)
                other.emplace();
            std::this_thread::sleep_for(300ms);
            Row row{"aplay " + wav + " started per press",
                    busy ? "another client playing" : "quiet",
                    {},
                    0};
            if (!bench::have_program("aplay")) {
                row.who += " (not installed)";
                // An empty row is still added when aplay is absent, so the row numbers used by the
                // summary stay the same.
                rows.push_back(std::move(row));
                continue;
            }
            std::vector<pid_t> started;
            time_presses(
                probe, row, presses,
                [&] {
                    started.push_back(
                        bench::spawn({"aplay", "-q", "-D", "pulse", wav}, {}, dir.path()));
                },
                [] {}, PressEvery);
            // Reaped after the timing, so waiting for aplay to exit does not delay the next press.
            for (const pid_t pid : started)
                bench::wait_for(pid);
            rows.push_back(std::move(row));
        }
    }

    std::printf("%s, headless, one null sink at %u Hz stereo (module-suspend-on-idle loaded, as "
                "on a desktop), started by the bench in a runtime folder of its own from the "
                "package unpacked into the build folder. The board and aplay play through ALSA's "
                "pulse plugin; a client of the bench records the sink's monitor in reads of a "
                "millisecond. From the key byte (or aplay started) to the sink's first loud "
                "frame, in milliseconds, quiet and while another client plays silence.\n\n",
                daemon.version().c_str(), RateHz);
    bench::Table table(
        {"Key press starts", "server", "presses", "heard median", "heard p99", "heard max"});
    for (const Row &row : rows) {
        const bench::Summary s = bench::summarise(row.ms);
        table.row({row.who, row.state,
                   std::to_string(s.count) +
                       (row.missed ? " (" + std::to_string(row.missed) + " silent)" : ""),
                   bench::fixed(s.median, 2), bench::fixed(s.p99, 2), bench::fixed(s.max, 2)});
    }
    table.print();
    // A row that does not exist gives 0, and ratio turns a board median of 0 into n/a instead of
    // dividing by it. Medians of 60 ms for the peer and 20 ms for the board give 3.0x. The
    // TONE48.WAV rows, 6 and 7, appear in the table alone.
    const auto median = [&](std::size_t i) {
        return i < rows.size() ? bench::summarise(rows[i].ms).median : 0.0;
    };
    // Rows: board quiet, first key quiet, board busy, first key busy, then aplay TONE.WAV
    // quiet and busy.
    const auto ratio = [&](std::size_t peer, std::size_t board) {
        return median(board) > 0 ? bench::fixed(median(peer) / median(board), 1) + "x" : "n/a";
    };
    std::printf("\nSummary: a key heard %s ms median quiet, %s ms with another client playing; "
                "aplay started per press %s ms and %s ms (%s and %s the board's). The first key "
                "after %s s of quiet: %s ms quiet, %s ms busy.\n\n",
                bench::fixed(median(0), 2).c_str(), bench::fixed(median(2), 2).c_str(),
                bench::fixed(median(4), 2).c_str(), bench::fixed(median(5), 2).c_str(),
                ratio(4, 0).c_str(), ratio(5, 2).c_str(), bench::fixed(idle_s, 0).c_str(),
                bench::fixed(median(1), 2).c_str(), bench::fixed(median(3), 2).c_str());
    return 0;
}
