#include "sound_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string Title = "SOUND BANK # 1  --  Short rows";

// A bank with a name in all 46 slots: a1.voc for a, ..., W1.VOC for W.
std::vector<std::string> full_bank() {
    std::vector<std::string> lines = {"Short rows", ""};
    for (char key = 'a'; key <= 'w'; ++key)
        lines.push_back(std::string(1, key) + "1.VOC;Slot " + key);
    for (char key = 'A'; key <= 'W'; ++key)
        lines.push_back(std::string(1, key) + "1.VOC;Slot " + key);
    return lines;
}

// The one-row-short form: the list and the key panel one row up, every slot's name in its
// place, and the status line at the bottom with the bank's title at its right end.
std::vector<TextAt> short_form(const std::string &status) {
    std::vector<TextAt> texts = {
        {2,  40,                                  std::string(PanelHeading)              },
        {8,  40,                                  "  A-W    Plays appropriate sound file"},
        {16, 40,                                  "  ESC    Exits program"               },
        {24, 1,                                   status                                 },
        {24, 81 - static_cast<int>(Title.size()), Title                                  },
    };
    for (int row = 1; row <= 23; ++row) {
        const char lower = static_cast<char>('a' + row - 1);
        const char upper = static_cast<char>('A' + row - 1);
        texts.push_back({row, 1, std::string(1, lower) + ": " + lower + "1.VOC"});
        texts.push_back({row, 21, std::string(1, upper) + ": " + upper + "1.VOC"});
    }
    return texts;
}

class ShortTerminal : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dir_.write_driver();
        dir_.write("SOUND.1", bank_file(full_bank()));
        dir_.write("a1.voc", voc_file());
    }

    std::unique_ptr<PtyHarness> start(int rows, int cols) {
        Launch launch = sonikeys(dir_,
                                 {
                                     "/B1"
        },
                                 {{"TERM", GetParam()}});
        launch.rows = rows;
        launch.cols = cols;
        return std::make_unique<PtyHarness>(launch);
    }

    ScratchDir dir_;
};

TEST_P(ShortTerminal, At80x24TheBoardIsOneRowShortAndLosesNothing) {
    auto term = start(24, 80);
    ASSERT_TRUE(wait_for_texts(*term, short_form(""))) << term->dump();
    EXPECT_FALSE(term->screen_contains("needs a terminal")) << term->dump();
    EXPECT_EQ(term->cell(24, 1).bg, 6) << "the status line's brown";
    EXPECT_EQ(term->cell(24, 80).bg, 0) << "the title line's black";
    EXPECT_EQ(term->cell(1, 1).bg, 1) << "the list's blue";

    // A notice of the status line stands at its left, the title stays at the right.
    const std::string notice = playing_notice("a1.VOC");
    term->watch_row(24);
    term->send("a");
    ASSERT_TRUE(term->wait_until([&](const PtyHarness &t) {
        return has_shown(t, notice + std::string(80 - Title.size() - notice.size(), ' ') + Title);
    })) << term->dump();

    // The wide display, one row short as well.
    term->send("\t");
    ASSERT_TRUE(wait_for_texts(*term,
                               {
                                   {1,  1,                                   "a: Slot a"},
                                   {1,  41,                                  "A: Slot A"},
                                   {23, 1,                                   "w: Slot w"},
                                   {23, 41,                                  "W: Slot W"},
                                   {24, 81 - static_cast<int>(Title.size()), Title      },
    }))
        << term->dump();

    // The blinking recording notice of the title line takes the title's place.
    term->press(Key::Home);
    ASSERT_TRUE(term->wait_for_text("Which macro?  [0-9]")) << term->dump();
    term->send("3");
    const std::string recording = "RECORDING MACRO ...";
    ASSERT_TRUE(wait_for_texts(*term,
                               {
                                   {24, 81 - static_cast<int>(recording.size()), recording}
    }))
        << term->dump();
    EXPECT_TRUE(term->cell(24, 80).blink);
}

TEST_P(ShortTerminal, EveryResizeRedrawsAtOnceInTheFormOfTheNewSize) {
    auto term = start(25, 80);
    ASSERT_TRUE(wait_for_board(*term)) << term->dump();

    struct Size {
        int rows;
        int cols;
        const char *form; // "whole", "short" or "notice"
    };
    // From a large enough size to another one too: the terminal's picture after a resize is
    // its own business, so the board repaints all of it.
    const std::vector<Size> sizes = {
        {24, 80,  "short" },
        {25, 80,  "whole" },
        {23, 80,  "notice"},
        {24, 80,  "short" },
        {24, 79,  "notice"},
        {30, 100, "whole" },
        {40, 120, "whole" },
        {24, 132, "short" },
        {25, 80,  "whole" },
    };
    for (const Size &size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        term->resize(size.rows, size.cols);
        const std::string form = size.form;
        if (form == "whole") {
            ASSERT_TRUE(wait_for_board(*term)) << term->dump();
            EXPECT_EQ(term->row_text(1), Title);
            EXPECT_EQ(term->text(24, 21, 9), "W: W1.VOC");
        } else if (form == "short") {
            ASSERT_TRUE(wait_for_texts(*term, short_form(""))) << term->dump();
        } else {
            const std::string notice = "SONIKEYS needs a terminal of 80x24; this one is " +
                                       std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                                       ". ESC quits.";
            ASSERT_TRUE(term->wait_for_text(notice)) << term->dump();
        }
    }
    term->press(Key::Esc);
    const auto status = term->wait_exit();
    ASSERT_TRUE(status) << term->dump();
    EXPECT_EQ(status->shell_status(), 0);
}

// Under the notice nothing acts on the board no one sees, but ESC, which quits as the notice
// says, even while a sound plays.
TEST_P(ShortTerminal, KeysUnderTheNoticeDoNothingButEscWhichQuits) {
    dir_.write("a1.voc", endless_square_wave_voc(0.2));
    auto term = start(20, 60);
    const std::string notice = "SONIKEYS needs a terminal of 80x24; this one is 60x20. ESC quits.";
    ASSERT_TRUE(term->wait_for_text(notice)) << term->dump();
    term->send("b\t");
    term->press(Key::Home);
    term->press(Key::AltH);
    term->resize(25, 80);
    ASSERT_TRUE(wait_for_board(*term)) << term->dump(); // the narrow form: Tab did nothing
    EXPECT_EQ(term->row_text(25), "") << "Home acted unseen";

    term->send("a");
    ASSERT_TRUE(term->wait_until([](const PtyHarness &t) {
        return t.row_text(25) == playing_notice("a1.VOC");
    })) << term->dump();
    term->resize(20, 60);
    ASSERT_TRUE(term->wait_for_text(notice)) << term->dump();
    term->press(Key::Esc);
    const auto status = term->wait_exit();
    ASSERT_TRUE(status) << term->dump();
    EXPECT_EQ(status->shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ShortTerminal, testing::ValuesIn(TerminalTypes),
                         type_test_name);

} // namespace
} // namespace e2e
