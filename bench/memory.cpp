// Memory: the peak resident set of the board playing a sound, beside sox's play and aplay
// playing the same sound, each measured by GNU time's %M (maximum resident set, KiB).
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
// Given by full path as the program to start, both for the board and for the players.
constexpr const char *GnuTime = "/usr/bin/time";
constexpr double SoundSeconds = 3.0;

// Nullopt covers a file that is missing, empty, or does not begin with a number. GNU time writes a
// line of words ahead of the figure when its command exits with a failure, so such a run reads as
// nullopt too and shows as "n/a".
std::optional<long> read_kib(const std::filesystem::path &path) {
    std::ifstream in(path);
    long kib = 0;
    if (in >> kib)
        return kib;
    return std::nullopt;
}

std::string kib_text(const std::optional<long> &kib) {
    return kib ? std::to_string(*kib) : std::string("n/a");
}

} // namespace

int main() {
    if (!bench::have_program("time") && !std::filesystem::exists(GnuTime)) {
        std::fprintf(stderr, "memory: GNU time is not installed\n");
        return 1;
    }
    e2e::ScratchDir dir;
    dir.write_driver();
    // The VOC and the WAV are written from the same samples, so the programs differ in the file
    // they read and not in the sound they play.
    const voice::PcmAudio tone = testkit::sine_wave(22050, SoundSeconds);
    testkit::write_voc(dir.path() / "SOUND.VOC", tone, voice::VocCodec::Unsigned8);
    testkit::write_wav(dir.path() / "SOUND.WAV", tone);
    dir.write("SOUND.1", "Bench\r\n\r\nSOUND.VOC;Sine\r\n");
    testkit::TimingLog log((dir.path() / "timing.log").string());
    const auto env = testkit::timing_env(log.path());

    // The board under GNU time on the pseudo-terminal: play the sound to its end, then quit.
    const auto board_out = dir.path() / "board.rss";
    bool heard = false;
    {
        e2e::Launch launch = e2e::sonikeys(dir, {"/B1"}, env);
        // Puts the board's own command behind time's options, giving time -f %M -o board.rss, then
        // the board and its arguments. The program's path has to be copied here before the next
        // statement overwrites it. With -o the figure goes to the file and stays off the board's
        // terminal.
        launch.args.insert(launch.args.begin(),
                           {"-f", "%M", "-o", board_out.string(), launch.program});
        launch.program = GnuTime;
        e2e::PtyHarness term(launch);
        if (!e2e::wait_for_board(term)) {
            std::fprintf(stderr, "memory: the board did not come up\n%s", term.dump().c_str());
            return 1;
        }
        // Taken before the key is sent, so only sound from this press on counts as heard.
        const std::int64_t pressed = testkit::monotonic_ns();
        term.send("a");
        heard = term.wait_until([&](const e2e::PtyHarness &) {
            log.poll();
            return log.first_audible(pressed).has_value();
        });
        // The status line goes blank once the sound has been heard to its end.
        term.wait_until([](const e2e::PtyHarness &t) { return t.row_text(25).empty(); });
        // One Esc is enough as the sound is over; while one plays, the first Esc would just stop
        // it.
        term.press(e2e::Key::Esc);
        // GNU time writes its figure after the board has ended, so the file can only be read once
        // this wait is done.
        term.wait_exit();
    }
    // Gives a player's peak, or nullopt if it is not installed or left no figure. Its output needs
    // no terminal, so it is simply spawned and waited for.
    const auto peer = [&](std::vector<std::string> argv) -> std::optional<long> {
        if (!bench::have_program(argv[0]))
            return std::nullopt;
        // Named from argv[0] before time is put in front of it. Both runs of play use play.rss,
        // which works because each result is read before the next run writes over it.
        const auto out = dir.path() / (argv[0] + ".rss");
        argv.insert(argv.begin(), {GnuTime, "-f", "%M", "-o", out.string()});
        bench::wait_for(bench::spawn(argv, env, dir.path()));
        return read_kib(out);
    };
    const auto board = read_kib(board_out);
    const auto play_voc = peer({"play", "-q", "SOUND.VOC"});
    const auto play_wav = peer({"play", "-q", "SOUND.WAV"});
    const auto aplay = peer({"aplay", "-q", "-D", testkit::TimingDevice, "SOUND.WAV"});

    std::printf("### Memory\n\nPeak resident set in KiB (`/usr/bin/time -f %%M`), playing the "
                "same %s s sound (22050 Hz 8-bit) to its end on the timing device.\n\n",
                bench::fixed(SoundSeconds, 0).c_str());
    bench::Table table({"Program", "peak RSS KiB"});
    table.row(
        {std::string("sonikeys, SOUND.VOC") + (heard ? "" : " -- NOT HEARD"), kib_text(board)});
    table.row({"play SOUND.VOC (sox)", kib_text(play_voc)});
    table.row({"play SOUND.WAV (sox)", kib_text(play_wav)});
    table.row({"aplay SOUND.WAV", kib_text(aplay)});
    table.print();
    std::printf("\nSummary: sonikeys peaks at %s KiB playing a sound; play (sox) at %s KiB on "
                "the same file, aplay at %s KiB on its WAV.\n\n",
                kib_text(board).c_str(), kib_text(play_voc).c_str(), kib_text(aplay).c_str());
    // Only the board decides the outcome: it must have been heard and have left a figure. Players
    // that are absent show as "n/a" and do not fail the run.
    return heard && board ? 0 : 1;
}
