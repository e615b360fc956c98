// Large directories: the real board on a pseudo-terminal in directories of many files, made
// here. Start-up (launch to the whole board drawn), Ctrl-F1 (key to the auto-defined bank
// drawn) and a key press (key byte to the first audible frame heard leaving the device, the
// sound read from its file), the first of a process apart from the later ones, each beside the
// same in a directory that holds only what the board needs.
#include "bench_support.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::int64_t GiveUpNs = 5'000'000'000;
constexpr auto PollEvery = 100us;

double ms_since(std::int64_t t0) {
    return static_cast<double>(testkit::monotonic_ns() - t0) / 1e6;
}

// How the files beyond the board's own are named.
enum class Names { None, Short, LowerCase, Long };

struct Layout {
    std::string what;
    Names names;
    int count;
};

// The board's files, then `count` empty files. The two tones are the keys' sounds, named so
// that the bank file finds them as the layout's names are found: exactly, in another case,
// or through their aliases.
void lay_out(const e2e::ScratchDir &dir, const Layout &layout) {
    dir.write_driver();
    const voice::PcmAudio tone = testkit::square_wave(22050, 0.04);
    std::string bank = "Bench\r\n\r\n";
    for (const char key : {'a', 'b'}) {
        std::string file, listed;
        switch (layout.names) {
        case Names::None:
        case Names::Short:
            file = listed = std::string("TONE_") + static_cast<char>(key - 32) + ".VOC";
            break;
        case Names::LowerCase:
            file = std::string("tone_") + key + ".voc";
            listed = std::string("TONE_") + static_cast<char>(key - 32) + ".VOC";
            break;
        case Names::Long:
            file = std::string("A tone with a long name ") + key + ".voc";
            listed = std::string("ATONEW~") + (key == 'a' ? "1" : "2") + ".VOC";
            break;
        }
        testkit::write_voc(dir.path() / file, tone, voice::VocCodec::Unsigned8);
        bank += listed + ";" + key + "\r\n";
    }
    dir.write("SOUND.1", bank);
    char name[64];
    for (int i = 0; i < layout.count; ++i) {
        switch (layout.names) {
        case Names::None:
            break;
        case Names::Short:
            std::snprintf(name, sizeof name, "S%07d.VOC", i);
            break;
        case Names::LowerCase:
            std::snprintf(name, sizeof name, "s%07d.voc", i);
            break;
        case Names::Long:
            std::snprintf(name, sizeof name, "Sound with a long name %05d.voc", i);
            break;
        }
        std::ofstream(dir.path() / name).put('\0');
    }
}

// A directory untouched for an hour, as a sound collection is: one changed within the last
// seconds is listed again at every lookup, since its time cannot yet tell a later change.
void settle(const e2e::ScratchDir &dir) {
    fs::last_write_time(dir.path(), fs::file_time_type::clock::now() - 1h);
}

std::optional<double> start_ms(const e2e::ScratchDir &dir, const std::vector<std::string> &args) {
    const std::int64_t t0 = testkit::monotonic_ns();
    e2e::PtyHarness term(e2e::sonikeys(dir, args));
    if (!e2e::wait_for_board(term, 20s))
        return std::nullopt;
    const double ms = ms_since(t0);
    term.press(e2e::Key::Esc);
    term.wait_exit();
    return ms;
}

std::vector<double> ctrl_f1_ms(const e2e::ScratchDir &dir, int times) {
    std::vector<double> figures;
    e2e::PtyHarness term(e2e::sonikeys(dir, {"/B1"}));
    if (!e2e::wait_for_board(term, 20s))
        return figures;
    for (int i = 0; i < times; ++i) {
        const std::int64_t t0 = testkit::monotonic_ns();
        term.press(e2e::Key::CtrlF1);
        if (!term.wait_for_text("Auto Defined", 20s))
            break;
        figures.push_back(ms_since(t0));
        term.press(e2e::Key::F1);
        if (!term.wait_for_text("Bench", 20s))
            break;
    }
    term.press(e2e::Key::Esc);
    term.wait_exit();
    return figures;
}

// Heard: the first press of the process, then the later ones.
std::pair<std::optional<double>, std::vector<double>> key_press_ms(const e2e::ScratchDir &dir,
                                                                   int presses) {
    std::optional<double> first;
    std::vector<double> figures;
    const e2e::ScratchDir elsewhere; // the log must not change the directory measured
    testkit::TimingLog log((elsewhere.path() / "timing.log").string());
    settle(dir);
    e2e::PtyHarness term(e2e::sonikeys(dir, {"/B1"}, testkit::timing_env(log.path())));
    if (!e2e::wait_for_board(term, 20s))
        return {first, figures};
    for (int i = 0; i <= presses; ++i) {
        // Each press names the other tone, so that it is read from its file.
        std::this_thread::sleep_for(80ms); // the last tone (40 ms) is over
        term.pump();
        log.poll();
        log.clear();
        const std::int64_t t0 = testkit::monotonic_ns();
        term.send(i % 2 == 0 ? "a" : "b");
        for (;;) {
            log.poll();
            if (const auto record = log.first_audible(t0)) {
                const double ms = static_cast<double>(testkit::heard_ns(*record) - t0) / 1e6;
                if (i == 0) // the first press also opens the device
                    first = ms;
                else
                    figures.push_back(ms);
                break;
            }
            if (testkit::monotonic_ns() - t0 > GiveUpNs)
                break;
            term.pump();
            std::this_thread::sleep_for(PollEvery);
        }
    }
    term.press(e2e::Key::Space);
    term.press(e2e::Key::Esc);
    term.wait_exit();
    return {first, figures};
}

std::string median_text(const std::vector<double> &figures, int decimals) {
    return figures.empty() ? "n/a" : bench::fixed(bench::summarise(figures).median, decimals);
}
std::string p99_text(const std::vector<double> &figures, int decimals) {
    return figures.empty() ? "n/a" : bench::fixed(bench::summarise(figures).p99, decimals);
}

} // namespace

int main() {
    const int starts = static_cast<int>(bench::knob_count("BENCH_STARTS", 40));
    const int presses = static_cast<int>(bench::knob_count("BENCH_DIR_PRESSES", 100));
    const int many = static_cast<int>(bench::knob_count("BENCH_MANY_FILES", 50000));
    const std::vector<Layout> layouts = {
        {"only the board's files",             Names::None,      0   },
        {"2,000 8.3 names",                    Names::Short,     2000},
        {"2,000 lower-case names",             Names::LowerCase, 2000},
        {"2,000 long names",                   Names::Long,      2000},
        {std::to_string(many) + " long names", Names::Long,      many},
    };

    bench::Table table({"Directory", "start, bank 0", "start, bank 1", "start, bank 1, p99",
                        "first Ctrl-F1", "later Ctrl-F1", "first key, heard", "later keys, heard",
                        "later keys, heard p99"});
    // Every directory first, then the starts taken round by round across them, so that a
    // machine busier at one moment than another weighs on every directory alike.
    std::vector<std::unique_ptr<e2e::ScratchDir>> dirs;
    for (const Layout &layout : layouts) {
        std::fprintf(stderr, "directories: making %s\n", layout.what.c_str());
        dirs.push_back(std::make_unique<e2e::ScratchDir>());
        lay_out(*dirs.back(), layout);
        settle(*dirs.back());
    }
    std::vector<std::vector<double>> start_auto(layouts.size()), start(layouts.size());
    for (int i = 0; i < starts; ++i) {
        for (std::size_t d = 0; d < layouts.size(); ++d) {
            if (const auto ms = start_ms(*dirs[d], {}))
                start_auto[d].push_back(*ms);
            if (const auto ms = start_ms(*dirs[d], {"/B1"}))
                start[d].push_back(*ms);
        }
    }
    for (std::size_t d = 0; d < layouts.size(); ++d) {
        std::fprintf(stderr, "directories: keys in %s\n", layouts[d].what.c_str());
        const std::vector<double> ctrl_f1 = ctrl_f1_ms(*dirs[d], 5);
        const auto [first_key, keys] = key_press_ms(*dirs[d], presses);
        const std::vector<double> later_ctrl_f1 =
            ctrl_f1.size() > 1 ? std::vector<double>(ctrl_f1.begin() + 1, ctrl_f1.end())
                               : std::vector<double>{};
        table.row({layouts[d].what, median_text(start_auto[d], 2), median_text(start[d], 2),
                   p99_text(start[d], 2), ctrl_f1.empty() ? "n/a" : bench::fixed(ctrl_f1[0], 2),
                   median_text(later_ctrl_f1, 2), first_key ? bench::fixed(*first_key, 3) : "n/a",
                   median_text(keys, 3), p99_text(keys, 3)});
    }
    const std::vector<double> &empty_starts = start[0];
    const std::vector<double> &short_starts = start[1];

    std::printf("### Large directories\n\nMilliseconds; medians but where a column says first. "
                "The board started in a "
                "directory made here, %d times each, round by round across the directories: with "
                "bank 0, which searches the directory "
                "and lists up to 46 of its sounds, and with bank 1, whose file names the two "
                "tones, so that the screen is the same in every directory and only the lookups "
                "differ (from the launch to the whole board drawn). Ctrl-F1 from bank 1, 5 "
                "times in one process, to the auto-defined bank drawn: the first of the process "
                "apart from the later four. %d key presses from bank 1 in one process, "
                "alternating between two tones so that each is read from its file, from the key "
                "byte to the first audible frame heard leaving the bench's ALSA device: the "
                "first of the process (which also opens the device) apart from the later ones. The "
                "sounds are named as the "
                "directory's names: exactly, in another case, or through aliases. Each directory "
                "was last changed an hour before.\n\n",
                starts, presses);
    table.print();
    if (!empty_starts.empty() && !short_starts.empty())
        std::printf("\nSummary: start-up (bank 1) with 2,000 8.3 names %s ms slower than with "
                    "only the board's files (median against median)\n\n",
                    bench::fixed(bench::summarise(short_starts).median -
                                     bench::summarise(empty_starts).median,
                                 2)
                        .c_str());
    return 0;
}
