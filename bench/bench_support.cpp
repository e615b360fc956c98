/*
 * Starts child programs and waits for them, reads from the kernel's /proc files what a process has
 * cost, and turns lists of measurements into summaries and Markdown tables. The pid from spawn()
 * is what wait_for() and the /proc readers take, and the readers must run before wait_for()
 * collects the child, because its /proc entries are gone afterwards. A reader that finds no figure
 * returns nullopt, which keeps a missing figure apart from a measured zero. Nothing is kept here
 * between calls.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace bench {

pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const std::filesystem::path &cwd) {
    return spawn(argv, env, SpawnOptions{cwd, {}, false});
}

pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const SpawnOptions &options) {
    // Keyed by name, so that a variable in env replaces the inherited one instead of appearing
    // twice in the child's environment.
    std::map<std::string, std::string> all;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string kv(*entry);
        const auto eq = kv.find('=');
        if (eq != std::string::npos)
            all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto &[name, value] : env)
        all[name] = value;
    std::vector<std::string> env_strings;
    for (const auto &[name, value] : all)
        env_strings.push_back(name + "=" + value);
    // The pointers are taken once env_strings is complete, since a push_back could move the
    // strings; env_strings must then stay unchanged until posix_spawnp() returns.
    std::vector<char *> envp;
    for (std::string &s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char *> argp;
    for (std::string &s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string output = options.output.empty() ? "/dev/null" : options.output.string();
    // The actions run in the child in the order added: standard error is duplicated from an output
    // already opened, and a relative output path is resolved before the change of directory.
    // O_APPEND keeps what the file already holds.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.own_process_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's pid, so a signal to -pid reaches the
        // whole group.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

int wait_for(pid_t pid) {
    int raw = 0;
    // A signal handled here can interrupt the wait, which is then taken up again; any other
    // failure, such as a pid already collected, gives -1.
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child killed by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

bool have_program(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::optional<std::int64_t> cpu_ns(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    std::int64_t total = 0;
    bool any = false;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        long long ran = 0;
        // A thread that ends between the listing and this read just adds nothing.
        if (in >> ran) {
            total += ran;
            any = true;
        }
    }
    return any ? std::optional<std::int64_t>(total) : std::nullopt;
}

std::optional<std::int64_t> main_thread_cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/schedstat");
    long long ran = 0;
    if (in >> ran)
        return ran;
    return std::nullopt;
}

std::optional<long> context_switches(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    long total = 0;
    bool any = false;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            // Matches both the voluntary_ctxt_switches and the nonvoluntary_ctxt_switches line of
            // a thread.
            if (line.find("ctxt_switches:") == std::string::npos)
                continue;
            total += std::stol(line.substr(line.find(':') + 1));
            any = true;
        }
    }
    return any ? std::optional<long>(total) : std::nullopt;
}

std::optional<long> peak_rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // rfind at position 0 tests the start of the line alone; stol then skips the blanks and stops
    // before the unit.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return std::nullopt;
}

Summary summarise(std::vector<double> values) {
    Summary s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        // Nearest rank, so that p99 of 200 values is the second largest.
        const auto rank =
            static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
        // With 21 values the rank is ceil(20.79) = 21, the maximum, as for any count below 100;
        // with 100 values it is 99, index 98. The clamp keeps the index inside the array.
        return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
    };
    const std::size_t n = values.size();
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.p99 = at(0.99);
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    s.min = values.front();
    s.max = values.back();
    return s;
}

void Table::print() const {
    const auto line = [](const std::vector<std::string> &cells) {
        std::string out = "|";
        for (const std::string &cell : cells)
            out += " " + cell + " |";
        std::puts(out.c_str());
    };
    line(heading_);
    std::string rule = "|";
    for (std::size_t i = 0; i < heading_.size(); ++i)
        rule += i == 0 ? "---|" : "--:|";
    std::puts(rule.c_str());
    for (const auto &row : rows_)
        line(row);
    std::fflush(stdout);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double knob(const char *name, double fallback) {
    const char *text = std::getenv(name);
    // Text that is no number reads as 0, and so falls back like an unset variable.
    const double value = text != nullptr ? std::atof(text) : 0;
    return value > 0 ? value : fallback;
}

std::size_t knob_count(const char *name, std::size_t fallback) {
    const char *text = std::getenv(name);
    // atol stops at the decimal point, so 0.5 reads as 0 and gives the fallback.
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

} // namespace bench
