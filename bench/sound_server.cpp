/*
 * Builds a private sound server out of child processes and takes it down again. The constructor
 * runs start(), which makes a temporary folder, points the environment at it, then starts the
 * daemons in order, waiting for sockets and finally for the default sink. A step that fails leaves
 * its reason in failure_, which is also what ready() tests. Process ids collect in groups_ for the
 * destructor, and the queries run pactl and parse its text.
 */
#include "sound_server.h"

#include "bench_support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

namespace {

using namespace std::chrono_literals;
// Applies to each wait separately; with two sockets and the default sink to wait for, start() can
// wait about 30 s.
constexpr auto StartLimit = 10s;

// The null sink, in a drop-in that PipeWire reads beside the distribution's configuration.
constexpr const char *SinkConfig = R"(context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "sonikeys-bench-sink"
            node.description = "SONIKEYS bench sink"
            media.class      = "Audio/Sink"
            audio.position   = "FL,FR"
        }
    }
]
)";

// Empty text stands both for a command that could not run and for one that printed nothing. Lines
// longer than the chunk are joined again by the appending.
std::string command_output(const std::string &command) {
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
            text += chunk;
        pclose(pipe);
    }
    return text;
}

// Also reaps: waitpid gives 0 while the child runs, its pid once when it has ended, and -1 after
// that. The last two both read as not alive, so asking again after the end is harmless.
bool alive(pid_t pid) {
    int raw = 0;
    return waitpid(pid, &raw, WNOHANG) == 0;
}

} // namespace

SoundServer::SoundServer() {
    // Makes sure that ready() is false after any failed start, even one that named no reason.
    if (!start() && failure_.empty())
        failure_ = "the sound server did not start";
}

bool SoundServer::start() {
    for (const char *program :
         {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session", "pactl"}) {
        if (!have_program(program)) {
            failure_ = std::string(program) + " is not installed";
            return false;
        }
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sonikeys-server.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own buffer.
    if (mkdtemp(pattern.data()) == nullptr) {
        failure_ = "no temporary folder";
        return false;
    }
    // Set only once the folder exists, because the destructor removes whatever this names.
    folder_ = pattern;
    const std::filesystem::path run = folder_ / "run";
    std::filesystem::create_directories(run);
    // A runtime directory is meant to be open to its owner alone.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(folder_ / "config/pipewire/pipewire.conf.d");
    std::filesystem::create_directories(folder_ / "state");
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // pipewire starts and reads it.
    std::ofstream(folder_ / "config/pipewire/pipewire.conf.d/sonikeys-bench-sink.conf")
        << SinkConfig;

    // Set here so that this process's own clients and every program it starts find this
    // server, and no other one: a session's bus, server or pulse address would lead elsewhere.
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "PIPEWIRE_REMOTE",
                             "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
        unsetenv(name);

    // The socket must exist before the other daemons start, since they connect to it as clients.
    if (!start_daemon({"pipewire"}, "pipewire.log") || !wait_for(run / "pipewire-0", "pipewire"))
        return false;
    // wireplumber will not run without a session bus; dbus-run-session gives it a private one.
    if (!start_daemon({"dbus-run-session", "--", "wireplumber"}, "wireplumber.log") ||
        !start_daemon({"pipewire-pulse"}, "pipewire-pulse.log") ||
        !wait_for(run / "pulse" / "native", "pipewire-pulse"))
        return false;
    const auto limit = std::chrono::steady_clock::now() + StartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        // pactl ends the name with a newline, so the comparison includes one. The answer comes
        // through pipewire-pulse, so a match shows that the whole chain works.
        if (command_output("pactl get-default-sink 2>/dev/null") == std::string(SinkName) + "\n")
            return true;
        std::this_thread::sleep_for(50ms);
    }
    failure_ = "wireplumber did not make the null sink the default (see " +
               (folder_ / "wireplumber.log").string() + ")";
    return false;
}

// The last option makes the child lead its own process group, which the destructor relies on to
// signal it by group. Only a child that did start is added to groups_.
bool SoundServer::start_daemon(const std::vector<std::string> &argv, const std::string &log_name) {
    try {
        groups_.push_back(spawn(argv, {}, SpawnOptions{folder_, folder_ / log_name, true}));
    } catch (const std::exception &) {
        failure_ = argv.front() + " could not be started";
        return false;
    }
    return true;
}

// Must follow the start of the daemon that opens the socket, because it watches the newest entry
// of groups_. If that one ends, the wait stops at once instead of running to the limit.
bool SoundServer::wait_for(const std::filesystem::path &socket, const std::string &what) {
    const auto limit = std::chrono::steady_clock::now() + StartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        if (std::filesystem::exists(socket))
            return true;
        if (!alive(groups_.back())) {
            failure_ = what + " ended at start-up";
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    failure_ = what + " did not open " + socket.filename().string();
    return false;
}

std::string SoundServer::sink_state() const {
    std::istringstream lines(command_output("pactl list sinks short 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find(SinkName) == std::string::npos)
            continue;
        // The state is the last column, so a line ending in "s32le 2ch 48000Hz", a tab and "IDLE"
        // gives IDLE, whatever spaces come before.
        const auto last = line.find_last_of(" \t");
        return last == std::string::npos ? "" : line.substr(last + 1);
    }
    return "";
}

std::vector<std::string> SoundServer::stream_names() const {
    std::vector<std::string> streams;
    std::istringstream lines(command_output("pactl list sink-inputs 2>/dev/null"));
    std::vector<std::string> fields(4);
    const char *keys[] = {
        "application.name = ", "media.name = ", "media.role = ", "application.icon_name = "};
    // Stores the stream gathered so far and empties the fields for the next. With neither an
    // application nor a media name it adds nothing, which covers the call at the first header.
    const auto flush = [&] {
        if (!fields[0].empty() || !fields[1].empty())
            streams.push_back(fields[0] + " / " + fields[1] + " / " + fields[2] + " / " +
                              fields[3]);
        fields.assign(4, "");
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Sink Input #", 0) == 0)
            flush();
        for (std::size_t k = 0; k < 4; ++k) {
            const auto at = line.find(keys[k]);
            // The first match for a key wins within a stream. The rest of the line is kept as it
            // stands, with the quotes pactl puts round values, and a property that is absent
            // leaves its place empty.
            if (at != std::string::npos && fields[k].empty())
                fields[k] = line.substr(at + std::string(keys[k]).size());
        }
    }
    // No header follows the last stream, so it is stored here.
    flush();
    return streams;
}

SoundServer::~SoundServer() {
    // The newest first: the clients go before the server they talk to.
    for (auto group = groups_.rbegin(); group != groups_.rend(); ++group) {
        // A negative id signals the whole group, so wireplumber gets it along with the
        // dbus-run-session that started it.
        kill(-*group, SIGTERM);
        // Each daemon has 2 s to end by itself before it is killed.
        const auto limit = std::chrono::steady_clock::now() + 2s;
        while (alive(*group) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        if (alive(*group)) {
            kill(-*group, SIGKILL);
            // Qualified because the member wait_for hides the free function of that name.
            bench::wait_for(*group);
        }
    }
    if (!folder_.empty()) {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // would end the program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

} // namespace bench
