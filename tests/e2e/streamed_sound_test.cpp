// The real board in a folder of sound files of every common format: bank 0 lists them with
// the VOC files, each key plays its file as sox decodes it, and the keys act on a streamed
// sound as on a VOC sound. A folder of VOC files alone shows the bank it always showed.
#include "read_file.h"
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

bool run_quietly(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Samples of a raw S16LE file from its first frame of sound to its last.
std::vector<std::int16_t> sound_in(const std::filesystem::path &raw) {
    const std::string bytes = support::read_file(raw).value_or("");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    std::size_t first = 0;
    while (first + 1 < samples.size() && (samples[first] | samples[first + 1]) == 0)
        first += 2;
    std::size_t last = samples.size();
    while (last >= first + 2 && (samples[last - 1] | samples[last - 2]) == 0)
        last -= 2;
    return {samples.begin() + static_cast<long>(first), samples.begin() + static_cast<long>(last)};
}

class StreamedSounds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!run_quietly("command -v sox"))
            GTEST_SKIP() << "no sox here";
        dir_.write_driver();
        // A chord at the capture device's own rate and width, so that every sample can be
        // held to sox's decode.
        const std::string chord = "synth 0.4 sine 440 sine 660 gain -3";
        make("sox -n -r 48000 -b 16 -c 2 '" + path("Air horn.flac") + "' " + chord);
        dir_.write("BEEP.VOC", square_wave_voc(0.3));
        dir_.write("cut.flac", "fLaC\x00\x00\x00\x22");
        make("sox -n -r 44100 -c 2 '" + path("LONG.OGG") + "' synth 4 square 300");
        make("sox -n -r 22050 -b 16 -c 1 '" + path("tone.wav") + "' synth 0.3 square 500");
        dir_.write("notes.txt", "not a sound");
        capture_ = dir_.path() / "heard.raw";
        term_ = std::make_unique<PtyHarness>(sonikeys_heard(dir_, capture_));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }
    std::string path(const std::string &name) const { return (dir_.path() / name).string(); }
    void make(const std::string &command) { ASSERT_TRUE(run_quietly(command)) << command; }
    bool wait_for_status(const std::string &text) {
        return term_->wait_until([&](const PtyHarness &t) { return t.row_text(25) == text; });
    }

    ScratchDir dir_;
    std::filesystem::path capture_;
    std::unique_ptr<PtyHarness> term_;
};

TEST_F(StreamedSounds, BankZeroListsThemWithTheVocFilesInNameOrder) {
    const std::vector<TextAt> listed = {
        {1, 1, "SOUND BANK # 0  --  Auto Defined"},
        {2, 1, "a: AIRHOR~1.FLA "                },
        {3, 1, "b: BEEP.VOC "                    },
        {4, 1, "c: CUT~1.FLA "                   },
        {5, 1, "d: LONG.OGG "                    },
        {6, 1, "e: tone.wav "                    },
        {7, 1, "f:             "                 },
    };
    EXPECT_TRUE(wait_for_texts(*term_, listed)) << term_->dump();
}

TEST_F(StreamedSounds, AKeyPlaysItsFileAsSoxDecodesIt) {
    term_->watch_row(25);
    term_->send("a");
    ASSERT_TRUE(term_->wait_until([](const PtyHarness &t) {
        return has_shown(t, playing_notice("AIRHOR~1.FLA")) && t.row_text(25).empty();
    })) << term_->dump();
    ASSERT_TRUE(run_quietly("sox '" + path("Air horn.flac") + "' -t raw -e signed -b 16 '" +
                            path("sox.raw") + "'"));
    const std::vector<std::int16_t> heard = sound_in(capture_);
    const std::vector<std::int16_t> expected = sound_in(dir_.path() / "sox.raw");
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(heard == expected)
        << heard.size() << " samples heard, " << expected.size() << " decoded by sox";
}

TEST_F(StreamedSounds, TheKeysActOnAStreamedSoundAsOnAVocSound) {
    term_->send("d");
    ASSERT_TRUE(wait_for_status(playing_notice("LONG.OGG"))) << term_->dump();
    ASSERT_TRUE(term_->wait_until([&](const PtyHarness &) { return loud_frames(capture_) > 0; }));
    term_->press(Key::Backspace);
    ASSERT_TRUE(wait_for_status("Paused sound [LONG.OGG]...")) << term_->dump();
    term_->press(Key::Backspace);
    ASSERT_TRUE(wait_for_status("Continuing sound [LONG.OGG]...")) << term_->dump();
    // Enter ends a VOC file's repeat; a streamed sound has none, and plays on.
    term_->press(Key::Enter);
    term_->press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
    EXPECT_EQ(term_->row_text(25), "Continuing sound [LONG.OGG]...");
    // A second key cuts it; Space stops that one long before its end.
    term_->send("e");
    ASSERT_TRUE(wait_for_status(playing_notice("tone.wav"))) << term_->dump();
    term_->send("d");
    ASSERT_TRUE(wait_for_status(playing_notice("LONG.OGG"))) << term_->dump();
    term_->press(Key::Space);
    ASSERT_TRUE(wait_for_status("")) << term_->dump();
    term_->press(Key::Esc);
    const auto status = term_->wait_exit();
    ASSERT_TRUE(status) << term_->dump();
    EXPECT_EQ(status->shell_status(), 0);
}

TEST_F(StreamedSounds, AFileWithNothingToPlayRingsTheBell) {
    const std::size_t before = term_->output().size();
    term_->send("c");
    ASSERT_TRUE(wait_for_bell(*term_, before)) << term_->dump();
    ASSERT_TRUE(wait_for_status("")) << term_->dump();
    EXPECT_EQ(loud_frames(capture_), 0u);
}

// A folder of VOC files alone, with other files beside them: the bank it always was.
TEST(VocFilesAlone, GiveTheBankTheyAlwaysGave) {
    struct Case {
        const char *what;
        std::vector<std::string> files;
        std::vector<TextAt> rows;
    };
    const Case cases[] = {
        {"names in any case, sorted with case ignored",
         {"zed.voc", "Alpha.VOC", "mid.Voc"},
         {{2, 1, "a: Alpha.VOC    "},
          {3, 1, "b: mid.Voc      "},
          {4, 1, "c: zed.voc      "},
          {5, 1, "d:              "}}                            },
        {"long names as aliases, other files left out",
         {"Thunder storm.voc", "readme.txt", "song.wave", "x.vocx", "SOUND.3"},
         {{2, 1, "a: THUNDE~1.VOC "}, {3, 1, "b:              "}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write_driver();
        for (const std::string &name : c.files)
            dir.write(name, square_wave_voc(0.05));
        PtyHarness term(sonikeys(dir));
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        std::vector<TextAt> rows = c.rows;
        rows.push_back({1, 1, "SOUND BANK # 0  --  Auto Defined"});
        EXPECT_TRUE(wait_for_texts(term, rows)) << term.dump();
    }
}

} // namespace
} // namespace e2e
