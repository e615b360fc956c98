// Fifty presses a second: the real board on the timing device, a fresh board for each kind of
// sound, so that the first press at a new rate is among the figures, each press cutting the
// sound before it. Each press's time from the key byte to the sound's first audible frame heard
// leaving the device (with the time it was handed to ALSA beside it), and the board's CPU over the
// run (the nanoseconds its threads ran, from /proc/<pid>/task/*/schedstat), beside aplay playing
// the same presses' worth of sound.
#include "audio_files/voc_writer.h"
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t PressEveryNs = 20'000'000; // 50 a second
constexpr std::int64_t GiveUpNs = 2'000'000'000;

struct Kind {
    std::string what;
    std::uint32_t rate_hz; // as written; a type 1 block keeps its time constant's exact rate
    voice::VocCodec codec;
};

struct Result {
    std::string what;
    std::vector<double> ms; // heard, the presses after the first
    std::vector<double> handed_ms;
    std::optional<double> first_ms;
    std::optional<double> cpu_percent;
    std::optional<double> key_loop_percent; // of cpu_percent, the key loop's thread
    std::optional<double> wakes_per_s;
    std::size_t missed = 0;
};

Result run_kind(const Kind &kind, double seconds) {
    Result result;
    result.what = kind.what;
    e2e::ScratchDir dir;
    dir.write_driver();
    // Loud for 8 ms, then a silence block of half a second: the sound still plays at the next
    // press, which must cut it, while each press's first audible frame is its own.
    voice::VocWriter press;
    press.sound(testkit::square_wave(kind.rate_hz, 0.008), kind.codec);
    press.silence(kind.rate_hz / 2,
                  static_cast<std::uint8_t>(std::clamp(256 - 1'000'000 / kind.rate_hz, 1u, 255u)));
    testkit::write_file(dir.path() / "PRESS.VOC", press.finish());
    dir.write("SOUND.1", "Bench\r\n\r\nPRESS.VOC;Press\r\n");
    testkit::TimingLog log((dir.path() / "timing.log").string());
    e2e::PtyHarness term(e2e::sonikeys(dir, {"/B1"}, testkit::timing_env(log.path())));
    if (!e2e::wait_for_board(term)) {
        std::fprintf(stderr, "press_rate: the board did not come up\n%s", term.dump().c_str());
        return result;
    }
    term.pump(300ms);
    const auto presses = static_cast<std::size_t>(seconds * 1e9 / PressEveryNs);
    const auto cpu_before = bench::cpu_ns(term.pid());
    const auto key_loop_before = bench::main_thread_cpu_ns(term.pid());
    const auto wakes_before = bench::context_switches(term.pid());
    const std::int64_t start = testkit::monotonic_ns();
    for (std::size_t i = 0; i < presses; ++i) {
        const std::int64_t at = start + static_cast<std::int64_t>(i) * PressEveryNs;
        while (testkit::monotonic_ns() < at) {
            term.pump();
            std::this_thread::sleep_for(100us);
        }
        const std::int64_t t0 = testkit::monotonic_ns();
        term.send("a");
        std::optional<double> ms;
        std::optional<double> handed_ms;
        const std::int64_t until = std::min(t0 + GiveUpNs, at + PressEveryNs);
        while (testkit::monotonic_ns() < until) {
            log.poll();
            if (const auto record = log.first_audible(t0, term.pid())) {
                ms = static_cast<double>(testkit::heard_ns(*record) - t0) / 1e6;
                handed_ms = static_cast<double>(record->monotonic_ns - t0) / 1e6;
                break;
            }
            term.pump();
            std::this_thread::sleep_for(50us);
        }
        if (!ms)
            ++result.missed;
        else if (i == 0)
            result.first_ms = ms;
        else {
            result.ms.push_back(*ms);
            result.handed_ms.push_back(*handed_ms);
        }
        log.clear();
    }
    const double elapsed_s = static_cast<double>(testkit::monotonic_ns() - start) / 1e9;
    const auto cpu_after = bench::cpu_ns(term.pid());
    const auto key_loop_after = bench::main_thread_cpu_ns(term.pid());
    const auto wakes_after = bench::context_switches(term.pid());
    const auto percent = [&](std::int64_t ns) {
        return 100.0 * static_cast<double>(ns) / 1e9 / elapsed_s;
    };
    if (cpu_before && cpu_after)
        result.cpu_percent = percent(*cpu_after - *cpu_before);
    if (key_loop_before && key_loop_after)
        result.key_loop_percent = percent(*key_loop_after - *key_loop_before);
    if (wakes_before && wakes_after)
        result.wakes_per_s = static_cast<double>(*wakes_after - *wakes_before) / elapsed_s;
    term.press(e2e::Key::Esc);
    term.press(e2e::Key::Esc);
    term.wait_exit();
    return result;
}

std::string text(const std::optional<double> &value, int decimals) {
    return value ? bench::fixed(*value, decimals) : std::string("n/a");
}

} // namespace

int main() {
    const double seconds = bench::knob("BENCH_PRESS_SECONDS", 4.0);
    const std::vector<Kind> kinds = {
        {"type 1, 8-bit, time constant 211 (22222.2 Hz)", 22222, voice::VocCodec::Unsigned8},
        {"type 1, 8-bit, time constant 165 (10989.0 Hz)", 10989, voice::VocCodec::Unsigned8},
        {"type 9, 16-bit, 44100 Hz",                      44100, voice::VocCodec::Signed16 },
        {"type 9, 16-bit, 48000 Hz (the device's rate)",  48000, voice::VocCodec::Signed16 },
    };
    std::vector<Result> results;
    for (const Kind &kind : kinds)
        results.push_back(run_kind(kind, seconds));

    std::printf(
        "### Fifty presses a second\n\nOne key pressed every 20 ms for %s s, a fresh board "
        "for each kind of sound (an 8 ms square wave, then half a second of a silence block, "
        "so that every press cuts a sound still playing): from the key byte to the sound's "
        "first audible frame heard leaving the timing device (after the frames queued ahead "
        "of it), with the moment it was handed to ALSA beside it, in milliseconds, and the "
        "board's CPU over the run in percent of one core (nanoseconds its threads ran, "
        "/proc/<pid>/task/*/schedstat), the key loop's thread's share of it, and the times a "
        "second "
        "the board's threads were switched in. The first press reads the file and meets a rate "
        "the board has not played before.\n\n",
        bench::fixed(seconds, 0).c_str());
    bench::Table table({"Sound", "first press, heard", "presses after it", "heard median",
                        "heard p99", "heard max", "handed median", "handed p99", "% of a core",
                        "of it, the key loop", "wake-ups a second"});
    bool all_heard = true;
    for (const Result &r : results) {
        const bench::Summary s = bench::summarise(r.ms);
        const bench::Summary h = bench::summarise(r.handed_ms);
        all_heard = all_heard && r.missed == 0;
        table.row({r.what, text(r.first_ms, 3),
                   std::to_string(s.count) +
                       (r.missed ? " (" + std::to_string(r.missed) + " silent)" : ""),
                   bench::fixed(s.median, 3), bench::fixed(s.p99, 3), bench::fixed(s.max, 3),
                   bench::fixed(h.median, 3), bench::fixed(h.p99, 3), text(r.cpu_percent, 2),
                   text(r.key_loop_percent, 2), text(r.wakes_per_s, 0)});
    }
    table.print();
    std::printf("\n");
    return all_heard ? 0 : 1;
}
