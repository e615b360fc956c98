// A desktop's sound server for the bench alone: PipeWire with wireplumber and pipewire-pulse,
// headless, with one null sink, in a runtime folder of its own so that no session's server is
// touched. This process and the programs it starts afterwards talk to it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

class SoundServer {
public:
    static constexpr const char *SinkName = "sonikeys-bench-sink";

    // Starts the three daemons and waits until the sink is the default; see ready().
    SoundServer();
    ~SoundServer(); // ends the daemons it started and removes its folder
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool ready() const { return failure_.empty(); }
    // Why the server is not ready, in a few words.
    const std::string &failure() const { return failure_; }
    pid_t server_pid() const { return groups_.empty() ? -1 : groups_.front(); }
    // RUNNING, IDLE or SUSPENDED, as pactl lists the sink; empty when it cannot tell.
    std::string sink_state() const;
    const std::filesystem::path &folder() const { return folder_; }
    // application.name, media.name, media.role and application.icon_name of the streams
    // playing, as pactl lists them: "name / media / role / icon" for each.
    std::vector<std::string> stream_names() const;

private:
    bool start();
    bool start_daemon(const std::vector<std::string> &argv, const std::string &log_name);
    bool wait_for(const std::filesystem::path &socket, const std::string &what);

    std::filesystem::path folder_;
    std::vector<pid_t> groups_; // each daemon leads a process group of its own
    std::string failure_;
};

} // namespace bench
