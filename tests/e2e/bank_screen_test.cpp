/*
 * Runs the real program in a pseudo-terminal and compares its board with tables of expected text
 * at given rows and columns. DrumKit::start writes a driver file and the drum kit bank, launches
 * the program and waits for the board; the tests then press keys and check what is redrawn. The
 * program is a separate process, so each key press is followed by a wait for its effect before the
 * screen is read. Expected texts are padded to the full width of their field, so remains of an
 * earlier screen make a comparison fail.
 */
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string DrumKitTitle = "SOUND BANK # 2  --  Drum kit";
const std::string AutoTitle = "SOUND BANK # 0  --  Auto Defined";

// The count must not be negative: the cast would turn -1 into a huge size and the string
// constructor would throw.
std::string blanks(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

// SOUND.2 in the current directory: slots a, b, d and A hold sounds, c is an empty line and
// e a line without a semicolon. Its sound directory holds two sounds and a text file.
void write_drum_kit(const ScratchDir &dir) {
    // The first line is the title and the second the sound directory; from the third on, each line
    // fills one slot, starting with a.
    std::vector<std::string> lines = {"Drum kit",
                                      "kit\\",
                                      "KICK.VOC;Bass drum",
                                      "SNARE.VOC;Snare, rim shot",
                                      "",
                                      "HAT.VOC;Hi-hat;closed",
                                      "CRASH.VOC"};
    // Two heading lines and 23 lower-case slots, a to w, make 25 lines, so the next line pushed
    // belongs to slot A. The 7 lines above are filled up with 18 empty ones.
    lines.resize(2 + 23, "");
    lines.push_back("UPPER.VOC;Upper half");
    dir.write("SOUND.2", bank_file(lines));
    dir.make_directory("kit");
    // These names differ from those in SOUND.2, so a screen shows whether it came from the bank
    // file or from the directory.
    dir.write("kit/boom.voc", voc_file());
    dir.write("kit/Zap.VOC", voc_file());
    dir.write("kit/notes.txt", "not a sound");
}

// Slot a stands on row 2, with names 12 wide from column 4; the upper-case slots start at column
// 24. Row 6 is blank because the line of slot e has no semicolon and so gives no file name.
const std::vector<TextAt> DrumKitNarrow = {
    {1, 1,  DrumKitTitle + blanks(60 - static_cast<int>(DrumKitTitle.size()))},
    {2, 4,  "KICK.VOC    "                                                   },
    {3, 4,  "SNARE.VOC   "                                                   },
    {4, 4,  blanks(12)                                                       },
    {5, 4,  "HAT.VOC     "                                                   },
    {6, 4,  blanks(12)                                                       },
    {2, 24, "UPPER.VOC   "                                                   },
    {3, 24, blanks(12)                                                       },
};

// Descriptions are 30 wide, and the upper-case slots move to column 44. Only the first semicolon
// divides a line, so "Hi-hat;closed" stays whole; a line without one, CRASH.VOC, is all
// description.
const std::vector<TextAt> DrumKitWide = {
    {2, 4,  "Bass drum" + blanks(21)      },
    {3, 4,  "Snare, rim shot" + blanks(15)},
    {4, 4,  blanks(30)                    },
    {5, 4,  "Hi-hat;closed" + blanks(17)  },
    {6, 4,  "CRASH.VOC" + blanks(21)      },
    {2, 44, "Upper half" + blanks(20)     },
    {3, 44, blanks(30)                    },
};

// Uses EXPECT, so one run reports every text that differs and not just the first.
void expect_texts(const PtyHarness &term, const std::vector<TextAt> &texts) {
    for (const TextAt &at : texts) {
        EXPECT_EQ(term.text(at.row, at.col, static_cast<int>(at.text.size())), at.text)
            << "row " << at.row << " col " << at.col;
    }
}

class DrumKit : public ::testing::Test {
protected:
    // May be called again within a test: the new harness then replaces the old one. A failed
    // ASSERT in here leaves only this function, and the calling test goes on.
    void start(std::vector<std::string> args) {
        dir_.write_driver();
        write_drum_kit(dir_);
        term_ = std::make_unique<PtyHarness>(sonikeys(dir_, std::move(args)));
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    }

    // Declared before term_ so that the harness is destroyed first, while the directory it was
    // started in still exists.
    ScratchDir dir_;
    std::unique_ptr<PtyHarness> term_;
};

TEST_F(DrumKit, BankFromTheCommandLineShowsItsTitleAndFileNames) {
    start({"/B2"});
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitNarrow)) << term_->dump();
    expect_texts(*term_, DrumKitNarrow);
}

TEST_F(DrumKit, TabShowsTheDescriptionsAcrossTheWidthAndBack) {
    start({"/B2"});
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitNarrow)) << term_->dump();

    term_->press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitWide)) << term_->dump();
    // Each of the 23 rows carries two labels: r = 1 gives "a:" and "A:" on row 2, r = 23 gives
    // "w:" and "W:" on row 24.
    for (int r = 1; r <= 23; ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        EXPECT_EQ(term_->text(r + 1, 1, 2), std::string(1, static_cast<char>('a' + r - 1)) + ":");
        EXPECT_EQ(term_->text(r + 1, 41, 2), std::string(1, static_cast<char>('A' + r - 1)) + ":");
    }
    EXPECT_EQ(term_->row_text(1), DrumKitTitle);

    term_->press(Key::Tab);
    ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitNarrow)) << term_->dump();
}

TEST_F(DrumKit, AltHShowsTheHelpScreenUntilAKeyBringsTheBoardBack) {
    struct Case {
        const char *what;
        Key key;
    };
    // Home's scan code read as a key of its own would be "G", an empty slot: the bell.
    const Case cases[] = {
        {"Space",                                 Key::Space},
        {"F2 is taken whole and loads no bank",   Key::F2   },
        {"Home is taken whole and plays nothing", Key::Home },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts on bank 0 although SOUND.2 is there, so an F2 that got past the help screen would
        // show up as the drum kit.
        start({});
        term_->press(Key::AltH);
        const std::vector<TextAt> help = {
            {3,  30, "***** HELP SCREEN *****"    },
            {25, 28, "[Press any key to continue]"},
        };
        ASSERT_TRUE(wait_for_texts(*term_, help)) << term_->dump();
        EXPECT_FALSE(term_->screen_contains("Auto Defined")) << term_->dump();

        // Marks the end of the output so far; the search for the bell starts here and covers only
        // what the key and the later Tab bring about.
        const std::size_t before = term_->output().size();
        term_->press(c.key);
        ASSERT_TRUE(wait_for_board(*term_)) << term_->dump();
        EXPECT_EQ(term_->row_text(1), AutoTitle);
        EXPECT_FALSE(term_->screen_contains("HELP SCREEN")) << term_->dump();
        // A redraw from the sound table shows what the key did to it.
        term_->press(Key::Tab);
        ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
        EXPECT_EQ(term_->row_text(1), AutoTitle);
        EXPECT_FALSE(term_->screen_contains("Bass drum")) << term_->dump();
        EXPECT_EQ(term_->output().find('\a', before), std::string::npos) << "the bell rang";
    }
}

TEST_F(DrumKit, CtrlF1ListsTheSoundsOfTheBanksDirectoryInAnyCase) {
    start({"/B2"});
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitNarrow)) << term_->dump();

    term_->press(Key::CtrlF1);
    // The listing comes from kit, the directory of the loaded bank, and not from the starting
    // directory. boom.voc stands before Zap.VOC, where plain byte order would put the capital Z
    // first.
    const std::vector<TextAt> auto_bank = {
        {1, 1,  AutoTitle + blanks(60 - static_cast<int>(AutoTitle.size()))},
        {2, 4,  "boom.voc    "                                             },
        {3, 4,  "Zap.VOC     "                                             },
        {4, 4,  blanks(12)                                                 },
        {5, 4,  blanks(12)                                                 },
        {2, 24, blanks(12)                                                 },
    };
    ASSERT_TRUE(wait_for_texts(*term_, auto_bank)) << term_->dump();
    EXPECT_FALSE(term_->screen_contains("notes.txt")) << term_->dump();

    // Each description is the sound directory followed by the name.
    term_->press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
    const std::vector<TextAt> described = {
        {2, 4, "kit\\boom.voc" + blanks(18)},
        {3, 4, "kit\\Zap.VOC" + blanks(19) },
        {5, 4, blanks(30)                  },
    };
    ASSERT_TRUE(wait_for_texts(*term_, described)) << term_->dump();
}

TEST_F(DrumKit, F2LoadsItsBankAndF3WithoutABankRingsAndChangesNothing) {
    start({});
    ASSERT_EQ(term_->row_text(1), AutoTitle);

    term_->press(Key::F2);
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitNarrow)) << term_->dump();

    // Taken before the key is pressed, so that only a bell rung after this point satisfies the
    // wait.
    const std::size_t before = term_->output().size();
    term_->press(Key::F3);
    ASSERT_TRUE(wait_for_bell(*term_, before)) << "no bell for a missing SOUND.3";
    // Tab redraws from the sound table: the bank of F2 must still be in it.
    term_->press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(*term_)) << term_->dump();
    ASSERT_TRUE(wait_for_texts(*term_, DrumKitWide)) << term_->dump();
    EXPECT_EQ(term_->row_text(1), DrumKitTitle);
}

} // namespace
} // namespace e2e
