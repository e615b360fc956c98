// What the benchmarks share: starting the peer programs, what a process has cost, and the
// figures and tables they print.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Starts a program found on PATH with env added to this process's, its output thrown away.
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const std::filesystem::path &cwd = {});
struct SpawnOptions {
    std::filesystem::path cwd;      // empty: this process's
    std::filesystem::path output;   // standard output and error go here; empty: thrown away
    bool own_process_group = false; // so that the program and what it starts end together
};
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const SpawnOptions &options);
// Waits for it; the exit code, or 128 + the signal.
int wait_for(pid_t pid);
// True when the program can be started at all.
bool have_program(const std::string &name);

// Nanoseconds the process's threads have run so far (the first field of every
// /proc/<pid>/task/*/schedstat), exact where the tick-counted times of stat are not.
std::optional<std::int64_t> cpu_ns(pid_t pid);
// As cpu_ns(), for the process's first thread alone (its key loop).
std::optional<std::int64_t> main_thread_cpu_ns(pid_t pid);
// Times the process's threads have been switched in so far (voluntary and involuntary
// context switches of every thread): each is one wake-up.
std::optional<long> context_switches(pid_t pid);
// Peak resident set (VmHWM of /proc/<pid>/status), in KiB.
std::optional<long> peak_rss_kib(pid_t pid);

struct Summary {
    std::size_t count = 0;
    double median = 0;
    double p99 = 0;
    double mean = 0;
    double min = 0;
    double max = 0;
};
Summary summarise(std::vector<double> values);

// A Markdown table of figures, printed to standard output.
class Table {
public:
    explicit Table(std::vector<std::string> heading) : heading_(std::move(heading)) {}
    void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    void print() const;

private:
    std::vector<std::string> heading_;
    std::vector<std::vector<std::string>> rows_;
};

std::string fixed(double value, int decimals);

// A bench's knob (BENCH_PRESSES, say): the variable's value when it holds a positive number,
// else the bench's own default.
double knob(const char *name, double fallback);
std::size_t knob_count(const char *name, std::size_t fallback);

} // namespace bench
