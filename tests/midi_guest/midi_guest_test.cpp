// The board's MIDI input on a real ALSA sequencer, in the QEMU guest of `make test-midi`:
// snd-virmidi stands in for a USB pad, and bytes written to its raw MIDI node arrive from its
// sequencer port as a pad's would. A macro recording tells exactly which keys MIDI played.
#include "pty_harness.h"
#include "sonikeys_fixture.h"
#include "voc_builder.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr const char *PadNode = "/dev/snd/midiC0D0";
constexpr const char *Unbind = "/sys/bus/platform/drivers/snd_virmidi/unbind";
constexpr const char *Bind = "/sys/bus/platform/drivers/snd_virmidi/bind";
// Note 81, the last slot: every case ends on it, so that its notice shows all came through.
const std::vector<int> Last = {0x90, 81, 100};

bool write_bytes(const char *path, const std::string &bytes) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

// Bytes as a pad sends them. Drained before the node is closed: closing stops the virtual
// device's output at once, and what it had not yet passed on to the sequencer is lost.
bool hit(const std::vector<int> &bytes) {
    std::string raw;
    for (const int b : bytes)
        raw += static_cast<char>(b);
    snd_rawmidi_t *out = nullptr;
    if (snd_rawmidi_open(nullptr, &out, "hw:0,0", 0) < 0)
        return false;
    const bool ok =
        snd_rawmidi_write(out, raw.data(), raw.size()) == static_cast<ssize_t>(raw.size()) &&
        snd_rawmidi_drain(out) == 0;
    snd_rawmidi_close(out);
    return ok;
}

// Bytes as a saturated cable carries them: written for as long as the device takes them within
// `seconds`, the rest dropped.
void flood_for(const std::vector<int> &bytes, std::chrono::milliseconds limit) {
    std::string raw;
    for (const int b : bytes)
        raw += static_cast<char>(b);
    snd_rawmidi_t *out = nullptr;
    if (snd_rawmidi_open(nullptr, &out, "hw:0,0", SND_RAWMIDI_NONBLOCK) < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t at = 0;
    while (at < raw.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t put = snd_rawmidi_write(out, raw.data() + at, raw.size() - at);
        if (put > 0)
            at += static_cast<std::size_t>(put);
        else
            usleep(1000);
    }
    snd_rawmidi_close(out);
}

// A sound that repeats until Space stops it: its notice stays until the test has seen it.
std::string endless_voc() {
    using namespace testing_support;
    Bytes samples(2205);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::byte{(i / 25) % 2 == 0 ? std::uint8_t{0xF0} : std::uint8_t{0x10}};
    return as_string(testing_support::voc_file(
        {voc_repeat(0xFFFF), voc_sound(211, 0, samples), voc_repeat_end(), voc_terminator()}));
}

std::string slot_file(int slot) {
    char name[16];
    std::snprintf(name, sizeof name, "S%02d.VOC", slot);
    return name;
}

std::string shell(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    return out;
}

class Guest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/dev/snd/seq", F_OK) != 0 || access(PadNode, F_OK) != 0)
            GTEST_SKIP() << "no sequencer and virtual MIDI device: run through make test-midi";
        dir_.write_driver();
        std::vector<std::string> lines = {"Pads", ""};
        for (int slot = 1; slot <= 46; ++slot) {
            lines.push_back(slot_file(slot) + ";slot");
            dir_.write(slot_file(slot), endless_voc());
        }
        dir_.write("SOUND.1", bank_file(lines));
        dir_.write("SOUND.2", bank_file({"Second", "", "S01.VOC;one"}));
    }
    void start(std::map<std::string, std::string> env = {}) {
        term_ = std::make_unique<PtyHarness>(sonikeys(dir_, {"/B1"}, env));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }
    // The keys MIDI played while macro `digit` recorded, as the macro file lists them.
    std::string recorded(char digit, const std::vector<int> &bytes) {
        // The last case's sound stopped: the notice awaited below is a new one.
        term_->send(" ");
        EXPECT_TRUE(term_->wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }));
        term_->press(Key::Home);
        term_->send(std::string(1, digit));
        EXPECT_TRUE(term_->wait_for_text("RECORDING MACRO ...")) << term_->dump();
        term_->watch_row(25);
        std::vector<int> all = bytes;
        all.insert(all.end(), Last.begin(), Last.end());
        EXPECT_TRUE(hit(all));
        EXPECT_TRUE(term_->wait_until([](const PtyHarness &t) {
            return has_shown(t, playing_notice("S46.VOC"));
        })) << term_->dump()
            << shell("cat /proc/asound/seq/clients");
        term_->press(Key::Esc);
        std::string line;
        EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
            std::istringstream file(dir_.read("SONIKEYS.MAC"));
            while (std::getline(file, line))
                if (!line.empty() && line[0] == digit)
                    return true;
            return false;
        })) << term_->dump();
        std::string keys;
        std::istringstream words(line.substr(1));
        for (std::string word; words >> word;)
            keys += word.substr(0, word.find(':'));
        return keys;
    }
    bool plays(const std::vector<int> &bytes, int slot) {
        term_->send(" ");
        term_->wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); });
        term_->watch_row(25);
        hit(bytes);
        // Short: a caller that waits for a pad to come retries.
        return term_->wait_until(
            [&](const PtyHarness &t) { return has_shown(t, playing_notice(slot_file(slot))); }, 3s);
    }

    ScratchDir dir_;
    std::unique_ptr<PtyHarness> term_;
};

TEST_F(Guest, APadPresentAtStartPlaysExactlyTheRightSlots) {
    start();
    struct Case {
        const char *what;
        std::vector<int> bytes;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {"note-ons over both cases",                             {0x90, 36, 100, 0x90, 58, 1, 0x9F, 59, 127}, "awAW"},
        {"running status",                                       {0x99, 37, 100, 38, 90},                     "bcW" },
        {"velocity 0 and note-off do nothing",                   {0x90, 39, 0, 0x80, 40, 64, 0x90, 41, 64},   "fW"  },
        {"active sensing inside a message",                      {0x90, 0xFE, 42, 0xFE, 100},                 "gW"  },
        {"sysex, clock, pitch bend and controllers are ignored",
         {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xF8, 0xE0, 0, 64, 0xB0, 7, 100, 0x90, 43, 64},
         "hW"                                                                                                       },
        {"notes outside the slots",                              {0x90, 35, 100, 0x90, 82, 100},              "W"   },
    };
    char digit = '1';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recorded(digit++, c.bytes), c.keys);
    }
    // A program change is its F-key, All Sound Off is Space.
    hit({0xC0, 1});
    EXPECT_TRUE(term_->wait_for_text("Second")) << term_->dump();
    term_->press(Key::Esc);
}

TEST_F(Guest, AnUnpluggedPadIsConnectedAgainWhenItComesBack) {
    ASSERT_TRUE(write_bytes(Unbind, "snd_virmidi.0"));
    start();
    ASSERT_TRUE(write_bytes(Bind, "snd_virmidi.0")); // a pad plugged in after the start
    EXPECT_TRUE(term_->wait_until([](const PtyHarness &) { return access(PadNode, F_OK) == 0; }));
    EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
        return plays({0x90, 36, 100}, 1);
    })) << term_->dump();
    ASSERT_TRUE(write_bytes(Unbind, "snd_virmidi.0"));
    ASSERT_TRUE(write_bytes(Bind, "snd_virmidi.0"));
    EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
        return plays({0x90, 37, 100}, 2);
    })) << term_->dump();
}

TEST_F(Guest, AFloodNeverEndsTheBoardAndItsKeysKeepWorking) {
    start();
    std::vector<int> flood;
    for (int i = 0; i < 10000; ++i) {
        flood.insert(flood.end(), {0x90 | (i % 16), 36 + i % 46, 1 + i % 127});
        if (i % 100 == 0)
            flood.insert(flood.end(), {0xF0, 1, 2, 3, 0xF7, 0xB0, 123, 0, 0xB0, i % 120, 64});
    }
    // A second of a saturated cable; what the board's input cannot hold is dropped on the way,
    // as a real overrun drops it.
    flood_for(flood, 1s);
    EXPECT_FALSE(term_->exited());
    EXPECT_TRUE(term_->wait_until(
        [&](const PtyHarness &) {
            return plays({0x90, 40, 100}, 5);
        },
        60s))
        << term_->dump();
    term_->watch_row(25);
    term_->send("b");
    EXPECT_TRUE(term_->wait_for_text(playing_notice("S02.VOC"))) << term_->dump();
    EXPECT_FALSE(term_->exited());
}

TEST_F(Guest, NoneOpensNoSequencerAndAFilterTakesOnlyWhatItNames) {
    start({
        {"SONIKEYS_MIDI", "none"}
    });
    EXPECT_EQ(shell("aconnect -l").find("SONIKEYS"), std::string::npos);
    term_.reset();
    // A filter that names nothing present: no port is connected, until the user does it.
    start({
        {"SONIKEYS_MIDI", "no such pad"}
    });
    EXPECT_NE(shell("aconnect -l").find("SONIKEYS"), std::string::npos);
    hit({0x90, 36, 100});
    shell("aconnect 'Virtual Raw MIDI 0-0' SONIKEYS");
    EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
        return plays({0x90, 44, 100}, 9);
    })) << term_->dump();
    term_.reset();
    start({
        {"SONIKEYS_MIDI", "virtual raw"}
    });
    EXPECT_TRUE(term_->wait_until([&](const PtyHarness &) {
        return plays({0x90, 45, 100}, 10);
    })) << term_->dump();
}

TEST_F(Guest, MidiLearnBindsTheNextPadAndWritesTheMap) {
    start();
    term_->send("\x1bm");
    ASSERT_TRUE(
        term_->wait_for_text("MIDI learn: hit a pad or key on the controller (ESC cancels)"))
        << term_->dump();
    hit({0x90, 90, 100});
    ASSERT_TRUE(term_->wait_for_text("MIDI learn: note 90: now the board key")) << term_->dump();
    term_->send("k");
    EXPECT_TRUE(term_->wait_for_text("MIDI learn: note 90 plays k, saved in SONIKEYS.MAP"))
        << term_->dump();
    EXPECT_EQ(dir_.read("SONIKEYS.MAP"), "note 90 k\r\n");
    EXPECT_TRUE(plays({0x90, 90, 100}, 11)) << term_->dump();
}

} // namespace
} // namespace e2e
