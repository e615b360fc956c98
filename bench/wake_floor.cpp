// What fifty presses a second cost on this machine before the board does any work: two threads
// that wake as the board's key loop and audio thread wake for each press, through the same kinds
// of kernel objects (a pseudo-terminal, an eventfd, a condition variable with timed waits) and
// with terminal writes of the same sizes, but that draw, decode and play nothing. The board's
// own figure in "Fifty presses a second" cannot go below this.
#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto PressEvery = 20ms;

// When the audio thread wakes after a key, from the key: on the bench's timing device
// (strace of the board) once while the sound and the silence queued ahead of it play, and
// once the sound has been heard; on a device that takes its silence back, only the latter.
struct Pattern {
    std::string what;
    bool audio_thread;
    std::vector<std::chrono::microseconds> audio_wakes;
};

struct ThreadCost {
    std::int64_t cpu_ns = 0;
    long switches = 0;
};

ThreadCost thread_cost() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {static_cast<std::int64_t>(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec,
            usage.ru_nvcsw + usage.ru_nivcsw};
}

ThreadCost since(const ThreadCost &start) {
    const ThreadCost now = thread_cost();
    return {now.cpu_ns - start.cpu_ns, now.switches - start.switches};
}

struct Result {
    ThreadCost key_loop;
    ThreadCost audio;
    double seconds = 0;
};

class Board {
public:
    Board(int terminal, const Pattern &pattern) : terminal_(terminal), pattern_(pattern) {
        sound_ended_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Board() { ::close(sound_ended_); }
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // Until `presses` keys have been handled and their sounds ended.
    void key_loop(std::size_t presses, ThreadCost &cost) {
        const ThreadCost start = thread_cost();
        const std::array<char, 64> status{};
        std::size_t pressed = 0;
        std::size_t ended = 0;
        while (ended < presses) {
            std::array<pollfd, 2> fds{
                {{sound_ended_, POLLIN, 0}, {terminal_, POLLIN, 0}}
            };
            if (::poll(fds.data(), fds.size(), 1000) <= 0)
                break;
            if (fds[1].revents != 0) {
                char key = 0;
                if (::read(terminal_, &key, 1) != 1)
                    break;
                ++pressed;
                start_sound();
                [[maybe_unused]] const ssize_t drawn = ::write(terminal_, status.data(), 63);
            }
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(sound_ended_, &count, sizeof count);
                ended += static_cast<std::size_t>(count);
                [[maybe_unused]] const ssize_t drawn = ::write(terminal_, status.data(), 38);
            }
            if (!pattern_.audio_thread && pressed > ended)
                end_sound_after_key(Clock::now());
        }
        cost = since(start);
        std::lock_guard lock(mutex_);
        done_ = true;
        wake_.notify_one();
    }

    void audio_thread(ThreadCost &cost) {
        const ThreadCost start = thread_cost();
        std::unique_lock lock(mutex_);
        std::uint64_t seen = 0;
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen || done_; });
            if (done_)
                break;
            seen = generation_;
            const Clock::time_point key = Clock::now();
            for (const auto after : pattern_.audio_wakes)
                wake_.wait_until(lock, key + after, [&] { return done_; });
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(sound_ended_, &one, sizeof one);
        }
        cost = since(start);
    }

private:
    void start_sound() {
        if (!pattern_.audio_thread)
            return;
        {
            std::lock_guard lock(mutex_);
            ++generation_;
        }
        wake_.notify_one();
        std::this_thread::yield(); // as the board's start does
    }

    // Without an audio thread the key loop's own wait stands in for the sound's end.
    void end_sound_after_key(Clock::time_point key) {
        std::this_thread::sleep_until(key + 15ms);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(sound_ended_, &one, sizeof one);
    }

    int terminal_;
    const Pattern &pattern_;
    int sound_ended_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t generation_ = 0;
    bool done_ = false;
};

// The bench's side, as in press_rate: a key byte every 20 ms, the terminal's output read
// while it waits in steps of 100 us.
void press_keys(int terminal, std::size_t presses, const std::atomic<bool> &board_done) {
    std::array<char, 4096> drained{};
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i <= presses && !board_done; ++i) {
        const Clock::time_point at = start + i * PressEvery;
        while (Clock::now() < at && !board_done) {
            while (::read(terminal, drained.data(), drained.size()) > 0) {
            }
            std::this_thread::sleep_for(100us);
        }
        if (i < presses) [[maybe_unused]]
            const ssize_t sent = ::write(terminal, "a", 1);
    }
}

Result run(const Pattern &pattern, double seconds) {
    int master = -1;
    int slave = -1;
    Result result;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return result;
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);

    const auto presses = static_cast<std::size_t>(seconds * 1000 / PressEvery.count());
    Board board(slave, pattern);
    std::atomic<bool> board_done{false};
    const Clock::time_point start = Clock::now();
    std::thread audio;
    if (pattern.audio_thread)
        audio = std::thread([&] { board.audio_thread(result.audio); });
    std::thread key_loop([&] {
        board.key_loop(presses, result.key_loop);
        board_done = true;
    });
    press_keys(master, presses, board_done);
    key_loop.join();
    if (audio.joinable())
        audio.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(master);
    ::close(slave);
    return result;
}

} // namespace

int main() {
    const double seconds = bench::knob("BENCH_PRESS_SECONDS", 4.0);
    const std::vector<Pattern> patterns = {
        {"key loop alone: the key, the sound's end (2 wake-ups a press)",             false, {}    },
        {"and an audio thread woken by the key and once the sound is heard (2 more)", true,  {16ms}},
        {"and an audio thread as on the timing device: the key, once while the sound plays, "
         "once it is heard (3 more)",                                        true,
         {10ms, 16ms}                                                                              },
    };
    std::printf(
        "### The floor of fifty presses a second\n\nThreads that wake as the board's key loop "
        "and audio thread wake for each press, one key every 20 ms for %s s, through a "
        "pseudo-terminal, an eventfd and a condition variable with timed waits, writing the "
        "board's status line sizes to the terminal, but doing no other work: percent of one "
        "core (the threads' CPU clocks), and the times a second they were switched in. The "
        "board's own figures above cannot go below the matching row.\n\n",
        bench::fixed(seconds, 0).c_str());
    bench::Table table(
        {"Wake-ups alone", "% of a core", "of it, the key loop's thread", "wake-ups a second"});
    for (const Pattern &pattern : patterns) {
        const Result r = run(pattern, seconds);
        if (r.seconds <= 0) {
            table.row({pattern.what, "n/a", "n/a", "n/a"});
            continue;
        }
        const double all_ns = static_cast<double>(r.key_loop.cpu_ns + r.audio.cpu_ns);
        const auto percent = [&](double ns) { return 100.0 * ns / 1e9 / r.seconds; };
        table.row(
            {pattern.what, bench::fixed(percent(all_ns), 2),
             bench::fixed(percent(static_cast<double>(r.key_loop.cpu_ns)), 2),
             bench::fixed(static_cast<double>(r.key_loop.switches + r.audio.switches) / r.seconds,
                          0)});
    }
    table.print();
    std::printf("\n");
    return 0;
}
