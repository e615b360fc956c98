// Keys after ESC on the wait of an SSH link: ESC, a gap, then a sound key, while a sound
// plays, as a user types them over ssh (SSH_CONNECTION set: the board waits 100 ms after an
// ESC for the rest of a key's sequence). Every key must act, whether it came within the wait
// (ESC glued to it) or after it (ESC alone, then the key); none may be lost or quit the board.
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

} // namespace

int main() {
    const std::size_t trials = bench::knob_count("BENCH_ESCAPE_TRIALS", 20);
    const std::vector<int> gaps_ms = {0, 10, 50, 90, 100, 110, 150, 300};
    e2e::ScratchDir dir;
    dir.write_driver();
    testkit::write_voc(dir.path() / "LONG.VOC", testkit::square_wave(22050, 30.0),
                       voice::VocCodec::Unsigned8);
    testkit::write_voc(dir.path() / "BEEP.VOC", testkit::square_wave(22050, 0.3),
                       voice::VocCodec::Unsigned8);
    dir.write("SOUND.1", "Escapes\r\n\r\nLONG.VOC;Long\r\nBEEP.VOC;Beep\r\n");
    e2e::PtyHarness term(e2e::sonikeys(dir,
                                       {
                                           "/B1"
    },
                                       {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}}));
    if (!e2e::wait_for_board(term)) {
        std::fprintf(stderr, "escape_gap: the board did not come up\n%s", term.dump().c_str());
        return 1;
    }
    bench::Table table({"ESC, then b after", "trials", "b acted", "keys lost", "board quit",
                        "gap as sent (median ms)"});
    bool all_acted = true;
    for (const int gap_ms : gaps_ms) {
        std::size_t acted = 0;
        std::vector<double> sent_gaps;
        for (std::size_t trial = 0; trial < trials && !term.exited(); ++trial) {
            term.send("a");
            if (!term.wait_until([](const e2e::PtyHarness &t) {
                    return t.row_text(25) == e2e::playing_notice("LONG.VOC");
                }))
                break;
            term.watch_row(25);
            const auto esc_sent = Clock::now();
            term.send("\x1b");
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
            sent_gaps.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - esc_sent).count());
            term.send("b");
            if (term.wait_until(
                    [](const e2e::PtyHarness &t) {
                        return e2e::has_shown(t, e2e::playing_notice("BEEP.VOC"));
                    },
                    3s))
                ++acted;
            term.wait_until([](const e2e::PtyHarness &t) { return t.row_text(25).empty(); }, 3s);
        }
        const bool quit = term.exited();
        all_acted = all_acted && acted == trials && !quit;
        table.row(
            {std::to_string(gap_ms) + " ms", std::to_string(trials), std::to_string(acted),
             std::to_string(trials - acted), quit ? "yes" : "no",
             sent_gaps.empty() ? "n/a" : bench::fixed(bench::summarise(sent_gaps).median, 1)});
        if (quit)
            break;
    }
    std::printf("### Keys after ESC over SSH (100 ms wait)\n\n");
    table.print();
    std::printf("\n");
    return all_acted ? 0 : 1;
}
