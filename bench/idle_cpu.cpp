// CPU that the board costs: the real program on a pseudo-terminal with the timing device,
// first idle, then while an endlessly repeating sound plays; beside it aplay and sox's play
// playing a WAV of the same sound for the same time. Each program's CPU clock, which counts
// every thread's run time to the nanosecond.
#include "audio_files/voc_writer.h"
#include "bench_support.h"
#include "process_cpu.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string percent(const std::optional<double> &value) {
    return value ? bench::fixed(*value, 2) : std::string("n/a");
}

} // namespace

int main() {
    const double seconds = bench::knob("BENCH_CPU_SECONDS", 10.0);
    const std::chrono::duration<double> window(seconds);
    e2e::ScratchDir dir;
    dir.write_driver();
    const voice::PcmAudio tone = testkit::sine_wave(22050, 1.0);
    voice::VocWriter endless;
    endless.repeat(voice::VocEndlessRepeat);
    endless.sound(tone, voice::VocCodec::Unsigned8);
    endless.repeat_end();
    testkit::write_file(dir.path() / "LOOP.VOC", endless.finish());
    // The peers play the same second of sound over and over, as long as the window lasts.
    voice::PcmAudio long_tone = tone;
    for (int i = 1; i < static_cast<int>(seconds) + 3; ++i)
        long_tone.samples.insert(long_tone.samples.end(), tone.samples.begin(), tone.samples.end());
    testkit::write_wav(dir.path() / "LOOP.WAV", long_tone);
    dir.write("SOUND.1", "Bench\r\n\r\nLOOP.VOC;Endless\r\n");

    testkit::TimingLog log((dir.path() / "timing.log").string());
    const auto env = testkit::timing_env(log.path());

    std::optional<double> idle;
    std::optional<double> playing;
    bool heard = false;
    {
        e2e::PtyHarness term(e2e::sonikeys(dir, {"/B1"}, env));
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "idle_cpu: the board did not come up\n%s", term.dump().c_str());
            return 1;
        }
        term.wait_until([](const e2e::PtyHarness &) { return false; }, 1000ms); // not idling yet
        idle = e2e::cpu_percent(term.pid(), window, &term);
        const std::int64_t pressed = testkit::monotonic_ns();
        term.send("a");
        heard = term.wait_until([&](const e2e::PtyHarness &) {
            log.poll();
            return log.first_audible(pressed).has_value();
        });
        playing = e2e::cpu_percent(term.pid(), window, &term);
        term.press(e2e::Key::Esc); // stops the sound
        term.press(e2e::Key::Esc); // quits
        term.wait_exit();
    }

    const auto peer = [&](std::vector<std::string> argv) -> std::optional<double> {
        if (!bench::have_program(argv[0]))
            return std::nullopt;
        const pid_t pid = bench::spawn(argv, env, dir.path());
        std::this_thread::sleep_for(1000ms);
        const auto value = e2e::cpu_percent(pid, window);
        kill(pid, SIGTERM);
        bench::wait_for(pid);
        return value;
    };
    const auto aplay = peer({"aplay", "-q", "-D", testkit::TimingDevice, "LOOP.WAV"});
    const auto play = peer({"play", "-q", "LOOP.WAV"});

    std::printf("### CPU\n\nPercent of one core over %s s, from each program's CPU clock (every "
                "thread's run time as the scheduler counts it, to the nanosecond).\n\n",
                bench::fixed(seconds, 0).c_str());
    bench::Table table({"Program", "state", "% of a core"});
    table.row({"sonikeys", "idle, board drawn", percent(idle)});
    table.row(
        {"sonikeys",
         std::string("playing an endless repeat (22050 Hz 8-bit)") + (heard ? "" : " -- NOT HEARD"),
         percent(playing)});
    table.row({"aplay LOOP.WAV", "playing the same sound", percent(aplay)});
    table.row({"play LOOP.WAV (sox)", "playing the same sound", percent(play)});
    table.print();
    std::printf("\nSummary: sonikeys uses %s %% of a core idle and %s %% while a sound plays; "
                "aplay %s %%, play %s %% playing the same sound.\n\n",
                percent(idle).c_str(), percent(playing).c_str(), percent(aplay).c_str(),
                percent(play).c_str());
    return heard && idle ? 0 : 1;
}
