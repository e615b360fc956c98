#include "sonikeys_fixture.h"
#include "terminal_types.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace e2e {
namespace {

// The most memory the process has held at once, from /proc; 0 when it cannot be read.
long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Far below the gigabytes that a picture of the whole terminal takes, far above the board's
// own needs under a sanitizer.
constexpr long MostKib = 512 * 1024;

class LargeTerminal : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { dir_.write_driver(); }

    Launch board() {
        return sonikeys(dir_,
                        {
        },
                        {{"TERM", GetParam()}});
    }

    ScratchDir dir_;
};

// Whatever size the terminal says it has, the board draws its own 80x25 area in its top-left
// corner, and neither memory nor time grows with the size.
TEST_P(LargeTerminal, AnyResizeDrawsTheBoardInItsOwnArea) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    for (const int size : {65535, 10000, 1000, 25}) {
        SCOPED_TRACE(size);
        term.resize(25, 80, size, std::max(size, 80));
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        EXPECT_FALSE(term.exited());
        EXPECT_LT(peak_resident_kib(term.pid()), MostKib);
    }
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
}

TEST_P(LargeTerminal, AHugeTerminalAtStartCostsNoMoreThanASmallOne) {
    Launch launch = board();
    launch.pty_rows = 10000;
    launch.pty_cols = 10000;
    PtyHarness term(launch);
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    EXPECT_LT(peak_resident_kib(term.pid()), MostKib);
}

// Until the program has been quiet for a while: its last bytes are in.
void settle(PtyHarness &term) {
    for (std::size_t before = 0; before != term.output().size();) {
        before = term.output().size();
        term.pump(300ms);
    }
}

// The first cell outside the board's 80x25 area whose background is not black (the
// terminal's default reads as black too).
std::optional<Position> coloured_cell_around_board(const PtyHarness &term) {
    for (int row = 1; row <= term.rows(); ++row)
        for (int col = row > 25 ? 1 : 81; col <= term.cols(); ++col)
            if (term.cell(row, col).bg != 0)
                return Position{row, col};
    return std::nullopt;
}

// Around the board a larger terminal stays black, whether it was larger from the start or
// grew later: no row runs on past column 80 in the list's blue, and the status
// line's brown does not fill the rows below it. An erase to the end of a row or of the
// screen reaches the terminal's real edge, beyond the area the board draws.
TEST_P(LargeTerminal, AroundTheBoardTheTerminalStaysBlack) {
    struct Case {
        const char *name;
        bool grows;
        int rows;
        int cols;
    };
    for (const Case &c : {
             Case{"larger from the start", false, 30, 100},
             Case{"grown later",           true,  30, 100},
             Case{"one column wider",      true,  25, 81 },
             Case{"one row taller",        true,  26, 80 },
    }) {
        SCOPED_TRACE(c.name);
        Launch launch = board();
        if (!c.grows) {
            launch.rows = c.rows;
            launch.cols = c.cols;
        }
        PtyHarness term(launch);
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        if (c.grows) {
            settle(term);
            term.resize(c.rows, c.cols);
            ASSERT_TRUE(wait_for_board(term)) << term.dump();
        }
        term.press(Key::Tab); // the wide list, drawn over the whole width of the board
        ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
        settle(term);
        const std::optional<Position> coloured = coloured_cell_around_board(term);
        EXPECT_FALSE(coloured) << "row " << coloured->row << ", column " << coloured->col << "\n"
                               << term.dump();
    }
}

// Keys typed together, as over a slow link while the screen is still being sent, are all
// handled before the screen is written: three Tabs cost what one costs, not three screens.
TEST_P(LargeTerminal, KeysWaitingTogetherCostOneScreen) {
    PtyHarness term(board());
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    settle(term);
    std::size_t from = term.output().size();
    term.press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    settle(term);
    const std::size_t one_tab = term.output().size() - from;

    term.press(Key::Tab);
    ASSERT_TRUE(wait_for_narrow_list(term)) << term.dump();
    settle(term);
    from = term.output().size();
    term.send("\t\t\t");
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    settle(term);
    const std::size_t three_tabs = term.output().size() - from;
    EXPECT_LT(three_tabs, one_tab + one_tab / 2) << one_tab << " bytes for one Tab";
}

INSTANTIATE_TEST_SUITE_P(Terminals, LargeTerminal, testing::ValuesIn(TerminalTypes),
                         type_test_name);

} // namespace
} // namespace e2e
