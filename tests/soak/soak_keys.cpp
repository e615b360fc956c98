// Minutes of random keys against the real board on a pseudo-terminal, playing a bank of our
// own awkward sounds (missing, truncated, a 200 MB sparse file, garbage, an endless repeat)
// into the timing device. Fails on a crash or an exit nobody asked for, a sound that started
// but never reached ALSA, a status line left standing after its sound ended, resident memory
// that keeps growing, or a terminal not given back at the end.
//
// usage: soak_keys [--seconds N] [--seed S] [--rss-growth-kib K]
// K = 0 leaves memory unchecked, for sanitizer builds whose allocators keep freed memory.
#include "audio_files/voc_writer.h"
#include "sonikeys_fixture.h"
#include "test_sounds.h"
#include "timing_device.h"
#include "timing_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::Key;
using e2e::PtyHarness;

constexpr std::int64_t Ms = 1'000'000;
constexpr std::int64_t HeardWithinNs = 3000 * Ms; // a started sound reaches ALSA by then
constexpr std::int64_t BlankWithinNs = 2000 * Ms; // the status line after its sound ended
constexpr std::int64_t SoundOverNs = 300 * Ms;    // no frames for this long: it has ended
constexpr std::int64_t RssEveryNs = 1000 * Ms;
constexpr long DefaultRssGrowthKib = 4096;
constexpr std::size_t Slots = 46;
constexpr std::uint8_t NoKey = 1;

// What a sound file does once it is in the sound buffer.
enum class Content { Heard, Endless, Unknown };

struct SoundFile {
    std::string name;
    Content content;
};

// The files on disk and what they hold; MISSING.VOC is listed in the bank but never written.
const std::vector<SoundFile> &sound_files() {
    static const std::vector<SoundFile> files = {
        {"SHORT.VOC",   Content::Heard  },
        {"ADPCM.VOC",   Content::Heard  },
        {"STEREO.VOC",  Content::Heard  },
        {"LOOP.VOC",    Content::Endless},
        {"COUNTED.VOC", Content::Heard  },
        {"HUGE.VOC",    Content::Heard  },
 // What these play depends on the bytes an earlier sound left in the buffer.
        {"TRUNC.VOC",   Content::Unknown},
        {"GARBAGE.VOC", Content::Unknown},
        {"EMPTY.VOC",   Content::Unknown},
    };
    return files;
}

// Slots a..w then A..W of SOUND.1; an empty name is an empty slot.
const std::array<std::string, Slots> &bank_one() {
    static const std::array<std::string, Slots> slots = {"SHORT.VOC",
                                                         "ADPCM.VOC",
                                                         "STEREO.VOC",
                                                         "LOOP.VOC",
                                                         "COUNTED.VOC",
                                                         "TRUNC.VOC",
                                                         "HUGE.VOC",
                                                         "GARBAGE.VOC",
                                                         "EMPTY.VOC",
                                                         "MISSING.VOC",
                                                         "SUBDIR.VOC",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "",
                                                         "SHORT.VOC",
                                                         "LOOP.VOC"};
    return slots;
}

std::optional<std::size_t> slot_of(char key) {
    if (key >= 'a' && key <= 'w')
        return static_cast<std::size_t>(key - 'a');
    if (key >= 'A' && key <= 'W')
        return static_cast<std::size_t>(key - 'A' + 23);
    return std::nullopt;
}

char key_of(std::size_t slot) {
    return static_cast<char>(slot < 23 ? 'a' + slot : 'A' + (slot - 23));
}

void write_sounds(const e2e::ScratchDir &dir) {
    const auto path = [&](const char *name) { return dir.path() / name; };
    const voice::PcmAudio tone = testkit::sine_wave(22050, 0.4, 440);
    testkit::write_voc(path("SHORT.VOC"), tone, voice::VocCodec::Unsigned8);
    testkit::write_voc(path("ADPCM.VOC"), testkit::sine_wave(11025, 0.5, 330),
                       voice::VocCodec::Adpcm4);
    voice::PcmAudio stereo = testkit::sine_wave(44100, 0.5, 550);
    stereo.channels = 2;
    stereo.samples.resize(stereo.samples.size() / 2 * 2);
    testkit::write_voc(path("STEREO.VOC"), stereo, voice::VocCodec::Signed16);

    voice::VocWriter endless;
    endless.repeat(voice::VocEndlessRepeat);
    endless.sound(testkit::sine_wave(22050, 0.3, 660), voice::VocCodec::Unsigned8);
    endless.repeat_end();
    testkit::write_file(path("LOOP.VOC"), endless.finish());

    voice::VocWriter counted;
    counted.repeat(3);
    counted.sound(testkit::sine_wave(8000, 0.15, 500), voice::VocCodec::Unsigned8);
    counted.silence(400, 0x83);
    counted.repeat_end();
    testkit::write_file(path("COUNTED.VOC"), counted.finish());

    // A sound's blocks cut off in the middle of its samples.
    voice::VocWriter whole;
    whole.sound(testkit::sine_wave(22050, 1.0, 440), voice::VocCodec::Unsigned8);
    std::vector<std::byte> cut = whole.finish();
    cut.resize(cut.size() / 2);
    testkit::write_file(path("TRUNC.VOC"), cut);

    // 200 MB, nearly all of it a hole: a second of sound, then zeros the board never reads.
    voice::VocWriter head;
    head.sound(testkit::sine_wave(22050, 1.0, 880), voice::VocCodec::Unsigned8);
    testkit::write_file(path("HUGE.VOC"), head.finish());
    if (truncate(path("HUGE.VOC").c_str(), 200L * 1024 * 1024) != 0)
        throw std::runtime_error("cannot grow HUGE.VOC");

    std::vector<std::byte> garbage(64 * 1024);
    std::mt19937 noise(7);
    for (std::byte &b : garbage)
        b = std::byte(noise() & 0xFF);
    testkit::write_file(path("GARBAGE.VOC"), garbage);
    testkit::write_file(path("EMPTY.VOC"), {});
    std::filesystem::create_directory(path("SUBDIR.VOC"));

    std::string bank = "Soak\r\n\r\n";
    for (const std::string &name : bank_one())
        bank += name + (name.empty() ? "" : ";" + name + " desc;with;semicolons") + "\r\n";
    dir.write("SOUND.1", bank);
}

Content content_of(const std::string &name) {
    for (const SoundFile &file : sound_files())
        if (file.name == name)
            return file.content;
    return Content::Unknown;
}

bool loads(const std::string &name, const std::filesystem::path &dir) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(dir / name, ec);
}

std::optional<long> rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return std::nullopt;
}

class Soak {
public:
    Soak(double seconds, unsigned seed, long rss_growth_kib)
        : seconds_(seconds), seed_(seed), rss_growth_kib_(rss_growth_kib), random_(seed),
          log_((dir_.path() / "timing.log").string()) {
        dir_.write_driver();
        write_sounds(dir_);
    }

    int run();

private:
    struct Expectation {
        std::int64_t pressed_ns;
        std::string what;
        // Pressed while the device was quiet: the frames that answer it can only be its own.
        bool from_quiet;
    };

    // The board's state as far as the soak can follow it from the keys it sent.
    struct Model {
        std::array<std::string, Slots> table{};
        bool table_known = true;
        std::uint8_t last_sound = NoKey; // LASTSOUND
        Content buffer = Content::Unknown;
        bool endless_playing = false;
        bool wide = false;
    };

    void launch();
    void fail(const std::string &why);
    bool failed() const { return !failure_.empty(); }
    void service();
    void idle_for(std::int64_t ns);
    bool wait_for(const std::function<bool()> &holds, std::int64_t ns);
    bool running();

    void press_letter(char key, bool expect_checked = true);
    void press(Key key);
    void send(const std::string &bytes);
    void random_action();
    void burst();
    void hold(double seconds);
    void help_screen();
    void change_bank(bool auto_bank);
    bool read_table();
    void quiet_check();

    template <typename T> T pick(const std::vector<T> &from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    }
    int chance() { return std::uniform_int_distribution<int>(0, 99)(random_); }

    double seconds_;
    unsigned seed_;
    long rss_growth_kib_;
    std::mt19937 random_;
    e2e::ScratchDir dir_;
    testkit::TimingLog log_;
    std::unique_ptr<PtyHarness> term_;
    Model model_;
    std::deque<Expectation> expected_;
    std::string failure_;

    std::int64_t last_audible_ns_ = 0;
    std::int64_t next_rss_ns_ = 0;
    std::int64_t started_ns_ = 0;
    std::vector<std::pair<std::int64_t, long>> rss_;

    std::size_t presses_ = 0;
    std::size_t sounds_heard_ = 0;
    std::size_t sounds_from_quiet_ = 0;
    std::size_t quiet_checks_ = 0;
    std::size_t help_screens_ = 0;
    std::size_t bank_changes_ = 0;
    std::size_t escapes_ = 0;
};

void Soak::launch() {
    term_ = std::make_unique<PtyHarness>(
        e2e::sonikeys(dir_, {"/B1"}, testkit::timing_env(log_.path())));
    if (!e2e::wait_for_board(*term_))
        fail("the board did not come up");
    model_ = Model{};
    model_.table = bank_one();
}

void Soak::fail(const std::string &why) {
    if (failure_.empty()) {
        failure_ = why;
        if (term_)
            failure_ += "\n" + term_->dump();
    }
}

bool Soak::running() {
    if (!term_->exited() && !term_->wait_exit(0ms))
        return true;
    const e2e::ExitStatus status = *term_->wait_exit(0ms);
    fail("the board ended by itself with status " + std::to_string(status.shell_status()));
    return false;
}

void Soak::service() {
    term_->pump();
    log_.poll();
    for (const testkit::TimingRecord &record : log_.records()) {
        if (record.first_audible < 0)
            continue;
        last_audible_ns_ = std::max(last_audible_ns_, record.monotonic_ns);
        while (!expected_.empty() && expected_.front().pressed_ns <= record.monotonic_ns) {
            sounds_from_quiet_ += expected_.front().from_quiet ? 1 : 0;
            expected_.pop_front();
            ++sounds_heard_;
        }
    }
    log_.clear();
    const std::int64_t now = testkit::monotonic_ns();
    if (!expected_.empty() && now - expected_.front().pressed_ns > HeardWithinNs)
        fail("a sound that started never reached ALSA: " + expected_.front().what);
    if (now >= next_rss_ns_) {
        next_rss_ns_ = now + RssEveryNs;
        if (const auto kib = rss_kib(term_->pid()))
            rss_.emplace_back(now - started_ns_, *kib);
    }
}

void Soak::idle_for(std::int64_t ns) {
    const std::int64_t until = testkit::monotonic_ns() + ns;
    while (!failed() && testkit::monotonic_ns() < until) {
        service();
        std::this_thread::sleep_for(1ms);
    }
}

bool Soak::wait_for(const std::function<bool()> &holds, std::int64_t ns) {
    const std::int64_t until = testkit::monotonic_ns() + ns;
    for (;;) {
        service();
        if (holds())
            return true;
        if (failed() || testkit::monotonic_ns() >= until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

void Soak::send(const std::string &bytes) {
    term_->send(bytes);
}

void Soak::press(Key key) {
    term_->press(key);
}

// The road of a sound key as the board takes it, followed in the model.
void Soak::press_letter(char key, bool expect_checked) {
    ++presses_;
    const std::int64_t pressed = testkit::monotonic_ns();
    send(std::string(1, key));
    Model &m = model_;
    const auto slot = slot_of(key);
    if (!slot)
        return; // x, y, z: nothing happens, and nothing stops
    // Whatever played stops.
    m.endless_playing = false;
    if (!m.table_known) {
        m.last_sound = NoKey;
        m.buffer = Content::Unknown;
        return;
    }
    const std::string &name = m.table[*slot];
    Content playing = Content::Unknown;
    if (m.last_sound == static_cast<std::uint8_t>(key)) {
        playing = m.buffer; // played again from the buffer, whatever the slot names now
    } else if (loads(name, dir_.path())) {
        playing = m.buffer = content_of(name);
        m.last_sound = static_cast<std::uint8_t>(key);
    } else {
        m.last_sound = NoKey; // a failed load leaves the buffer holding no known sound
        m.buffer = Content::Unknown;
        return;
    }
    m.endless_playing = playing == Content::Endless;
    if (expect_checked && playing != Content::Unknown)
        expected_.push_back({pressed, std::string("key ") + key + " (" + name + ")",
                             pressed - last_audible_ns_ > SoundOverNs});
}

bool Soak::read_table() {
    // The narrow display names every slot's file: a..w in column 4, A..W in column 24.
    if (!e2e::wait_for_narrow_list(*term_, 3s))
        return false;
    idle_for(100 * Ms);
    for (std::size_t slot = 0; slot < Slots; ++slot) {
        const int row = 2 + static_cast<int>(slot % 23);
        std::string name = term_->text(row, slot < 23 ? 4 : 24, 12);
        name.erase(name.find_last_not_of(' ') + 1);
        model_.table[slot] = name;
    }
    return true;
}

void Soak::change_bank(bool auto_bank) {
    ++bank_changes_;
    press(auto_bank ? Key::CtrlF1 : Key::F1);
    idle_for(50 * Ms);
    if (model_.wide) {
        press(Key::Tab);
        model_.wide = false;
    }
    model_.table_known = read_table();
    if (!model_.table_known)
        fail("the list was not drawn after a change of bank");
}

void Soak::help_screen() {
    ++help_screens_;
    press(Key::AltH);
    if (!wait_for([&] { return term_->screen_contains("[Press any key to continue]"); },
                  3000 * Ms)) {
        fail("Alt-H showed no help screen");
        return;
    }
    // Any key closes it and does nothing else, ESC and extended keys included.
    switch (std::uniform_int_distribution<int>(0, 3)(random_)) {
    case 0:
        send("q");
        break;
    case 1:
        press(Key::Esc);
        break;
    case 2:
        press(Key::F10);
        break;
    default:
        press(Key::Space);
        break;
    }
    if (!wait_for([&] { return term_->row_text(1).rfind("SOUND BANK # ", 0) == 0; }, 3000 * Ms))
        fail("the board was not drawn again after the help screen");
}

// Stops everything, checks the silence and the blank status line, then plays a short sound
// to its end and checks that the status line is blank soon after its last frame.
void Soak::quiet_check() {
    ++quiet_checks_;
    const std::int64_t stopped = testkit::monotonic_ns();
    press(Key::Space);
    model_.endless_playing = false;
    idle_for(500 * Ms);
    if (last_audible_ns_ > stopped + 100 * Ms)
        fail("frames still arrive after Space stopped the sound");
    if (!wait_for([&] { return term_->row_text(25).empty(); }, BlankWithinNs))
        fail("the status line was not blanked after Space");

    change_bank(false);
    if (failed())
        return;
    std::optional<char> key;
    for (std::size_t slot = 0; slot < Slots && !key; ++slot) {
        const char k = key_of(slot);
        if (model_.table[slot] == "SHORT.VOC" &&
            (model_.last_sound != static_cast<std::uint8_t>(k) || model_.buffer == Content::Heard))
            key = k;
    }
    if (!key) {
        fail("no key of bank 1 plays SHORT.VOC");
        return;
    }
    const std::int64_t pressed = testkit::monotonic_ns();
    press_letter(*key);
    if (!wait_for([&] { return last_audible_ns_ >= pressed; }, HeardWithinNs)) {
        fail("SHORT.VOC was not heard");
        return;
    }
    if (!wait_for([&] { return testkit::monotonic_ns() - last_audible_ns_ > SoundOverNs; },
                  5000 * Ms)) {
        fail("SHORT.VOC did not end");
        return;
    }
    if (!wait_for([&] { return term_->row_text(25).empty(); },
                  BlankWithinNs - (testkit::monotonic_ns() - last_audible_ns_)))
        fail("the status line still reads '" + term_->row_text(25) + "' after its sound ended");
}

void Soak::burst() {
    // Several sound keys in one write, as a fast typist or a paste sends them.
    std::string keys;
    const int count = std::uniform_int_distribution<int>(2, 8)(random_);
    for (int i = 0; i < count; ++i)
        keys += key_of(std::uniform_int_distribution<std::size_t>(0, Slots - 1)(random_));
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        // Only the last key's sound has time to be heard; the model follows them all.
        const auto before = expected_.size();
        press_letter(keys[i], false);
        expected_.resize(before);
    }
    press_letter(keys.back());
}

void Soak::hold(double seconds) {
    // A key held down, one with a sound where there is one: the terminal repeats it about
    // thirty times a second.
    std::vector<char> filled;
    for (std::size_t slot = 0; slot < Slots; ++slot)
        if (model_.table_known && !model_.table[slot].empty())
            filled.push_back(key_of(slot));
    const char key =
        filled.empty()
            ? 'a'
            : filled[std::uniform_int_distribution<std::size_t>(0, filled.size() - 1)(random_)];
    std::printf("soak: holding '%c' for %.0f s\n", key, seconds);
    std::fflush(stdout);
    const std::int64_t until = testkit::monotonic_ns() + static_cast<std::int64_t>(seconds * 1e9);
    while (!failed() && testkit::monotonic_ns() < until && running()) {
        press_letter(key);
        idle_for(33 * Ms);
    }
}

void Soak::random_action() {
    const int roll = chance();
    if (roll < 40) {
        // Mostly the keys that SOUND.1 fills, the rest of the alphabet now and then.
        const std::string letters = chance() < 70
                                        ? "abcdefghijkAB"
                                        : "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        press_letter(
            letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random_)]);
    } else if (roll < 46) {
        press(Key::Backspace); // a paused sound still counts as playing
    } else if (roll < 51) {
        press(Key::Enter);
        model_.endless_playing = false; // the repeat under way is the last
    } else if (roll < 56) {
        press(Key::Space);
        model_.endless_playing = false;
    } else if (roll < 61) {
        press(Key::Tab);
        model_.wide = !model_.wide;
    } else if (roll < 65) {
        help_screen();
    } else if (roll < 68) {
        change_bank(true);
    } else if (roll < 71) {
        change_bank(false);
    } else if (roll < 80) {
        press(pick<Key>({Key::F2, Key::F10, Key::End, Key::Del, Key::PageUp, Key::PageDown, Key::Up,
                         Key::Down, Key::Left, Key::Right, Key::CtrlC}));
    } else if (roll < 86) {
        if (model_.endless_playing) {
            // ESC while the endless sound plays or is paused stops it; it never quits then.
            ++escapes_;
            press(Key::Esc);
            model_.endless_playing = false;
        }
    } else if (roll < 90) {
        send(pick<std::string>({"1", "9", "#", "^", "~", "\x01", "\x1a"}));
    } else {
        burst();
    }
}

int Soak::run() {
    std::printf("soak: %.0f s of random keys, seed %u, sounds in %s\n", seconds_, seed_,
                dir_.path().c_str());
    std::fflush(stdout);
    started_ns_ = testkit::monotonic_ns();
    launch();
    const std::int64_t end = started_ns_ + static_cast<std::int64_t>(seconds_ * 1e9);
    const std::int64_t hold_at = started_ns_ + static_cast<std::int64_t>(seconds_ * 0.4e9);
    bool held = false;
    std::int64_t next_quiet = started_ns_ + 5000 * Ms;
    std::int64_t next_report = started_ns_ + 60000 * Ms;
    while (!failed() && testkit::monotonic_ns() < end && running()) {
        const std::int64_t now = testkit::monotonic_ns();
        if (!held && now >= hold_at) {
            held = true;
            hold(std::min(60.0, seconds_ / 10));
        } else if (now >= next_quiet) {
            quiet_check();
            next_quiet = testkit::monotonic_ns() + 15000 * Ms;
        } else {
            random_action();
        }
        if (now >= next_report) {
            next_report += 60000 * Ms;
            std::printf("soak: %.0f s, %zu sound keys, %zu sounds heard, RSS %ld KiB\n",
                        static_cast<double>(now - started_ns_) / 1e9, presses_, sounds_heard_,
                        rss_.empty() ? 0L : rss_.back().second);
            std::fflush(stdout);
        }
        idle_for(std::uniform_int_distribution<std::int64_t>(20, 400)(random_) * Ms);
    }
    // Whatever was started last must still be heard before the end.
    if (!failed())
        wait_for([&] { return expected_.empty(); }, HeardWithinNs + 500 * Ms);
    if (!failed() && running()) {
        press(Key::Space);
        idle_for(300 * Ms);
        press(Key::Esc);
        const auto status = term_->wait_exit(10s);
        if (!status)
            fail("ESC with nothing playing did not end the board");
        else if (status->shell_status() != 0)
            fail("the board ended with status " + std::to_string(status->shell_status()));
        else if (!term_->left_fullscreen() || !term_->cursor_visible())
            fail("the terminal was not given back: alternate screen or hidden cursor left");
    }

    // Memory: the highest resident set of the last quarter against the first quarter's,
    // the first ten seconds left out as start-up.
    long early = 0;
    long late = 0;
    const std::int64_t run_ns = testkit::monotonic_ns() - started_ns_;
    for (const auto &[at, kib] : rss_) {
        if (at >= 10000 * Ms && at < run_ns / 4 + 10000 * Ms)
            early = std::max(early, kib);
        if (at >= run_ns * 3 / 4)
            late = std::max(late, kib);
    }
    if (!failed() && rss_growth_kib_ > 0 && early > 0 && late - early > rss_growth_kib_)
        fail("resident memory grew from " + std::to_string(early) + " KiB to " +
             std::to_string(late) + " KiB");

    std::printf("soak: %zu sound keys, %zu sounds heard (%zu of them started from silence), %zu "
                "quiet checks, %zu help screens, %zu bank changes, %zu ESC stops; RSS %ld KiB "
                "early, %ld KiB late\n",
                presses_, sounds_heard_, sounds_from_quiet_, quiet_checks_, help_screens_,
                bank_changes_, escapes_, early, late);
    if (failed()) {
        std::printf("soak: FAILED (seed %u): %s\n", seed_, failure_.c_str());
        return 1;
    }
    std::printf("soak: PASSED\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    double seconds = 600;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    long rss_growth_kib = DefaultRssGrowthKib;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--rss-growth-kib")
            rss_growth_kib = std::atol(argv[i + 1]);
        else {
            std::fprintf(stderr,
                         "usage: soak_keys [--seconds N] [--seed S] [--rss-growth-kib K]\n");
            return 2;
        }
    }
    if (seconds <= 0) {
        std::fprintf(stderr, "soak_keys: --seconds must be positive\n");
        return 2;
    }
    Soak soak(seconds, seed, rss_growth_kib);
    return soak.run();
}
