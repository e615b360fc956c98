// Signals from outside end the board the way they end any program, with the terminal given
// back first: the shell's $? names the signal and the terminal is usable at once.
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

struct EndingSignal {
    const char *what;
    int number;
};

// The ones that would leave a core file are in the host tests, where the process can be
// kept from writing one anywhere.
std::vector<EndingSignal> ending_signals() {
    return {
        {"SIGTERM",    SIGTERM     },
        {"SIGHUP",     SIGHUP      },
        {"SIGINT",     SIGINT      },
        {"SIGUSR1",    SIGUSR1     },
        {"SIGUSR2",    SIGUSR2     },
        {"SIGALRM",    SIGALRM     },
        {"SIGVTALRM",  SIGVTALRM   },
        {"SIGPROF",    SIGPROF     },
        {"SIGSTKFLT",  SIGSTKFLT   },
        {"SIGPWR",     SIGPWR      },
        {"SIGIO",      SIGIO       },
        {"SIGRTMIN",   SIGRTMIN    },
        {"SIGRTMIN+7", SIGRTMIN + 7},
        {"SIGRTMAX",   SIGRTMAX    },
    };
}

TEST(Signals, EveryEndingSignalLeavesTheTerminalAsTheShellHadItAndEndsByThatSignal) {
    ScratchDir dir;
    dir.write_driver();
    for (const EndingSignal &each : ending_signals()) {
        SCOPED_TRACE(each.what);
        PtyHarness term(sonikeys(dir));
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        ASSERT_FALSE(term.line_editing()) << "the board takes the terminal raw";

        term.signal(each.number);
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_EQ(status->signal, each.number);
        EXPECT_FALSE(term.alt_screen());
        EXPECT_TRUE(term.cursor_visible());
        EXPECT_TRUE(term.line_editing());
    }
}

// Ctrl-Z under a shell with job control, while an endless sound plays: the board stops, and
// its sound with it, and the shell has a cooked terminal on its main screen, so that the "fg"
// and Enter typed then reach the shell and play nothing; on fg the board takes the terminal
// again, draws itself whole and its sound goes on.
TEST(Signals, CtrlZHandsTheTerminalToTheShellUntilFg) {
    ScratchDir dir;
    dir.write_driver();
    dir.write("SOUND.1", bank_file({"Stop and go", "", "LOOP.VOC;Endless"}));
    dir.write("LOOP.VOC", endless_square_wave_voc(0.2));
    const std::filesystem::path capture = dir.path() / "heard.raw";
    Launch launch = sonikeys_heard(dir, capture, {"/B1"});
    std::vector<std::string> args = {
        "-m", "-c", "\"$0\" \"$@\"; echo \"stopped: $?\"; read answer; echo \"$answer\"; fg",
        launch.program};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    launch.program = "/bin/sh";
    launch.args = std::move(args);
    PtyHarness term(launch);
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.send("a");
    ASSERT_TRUE(term.wait_until([&](const PtyHarness &) { return loud_frames(capture) > 0; }))
        << term.dump();

    term.send("\x1a");
    ASSERT_TRUE(term.wait_for_text("stopped: 148")) << term.dump();
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_TRUE(term.line_editing());
    const std::size_t heard_at_stop = loud_frames(capture);
    term.send("fg\r");
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    EXPECT_TRUE(term.alt_screen());
    EXPECT_FALSE(term.line_editing());
    EXPECT_TRUE(term.wait_until([&](const PtyHarness &) {
        return loud_frames(capture) > heard_at_stop + CaptureRateHz / 2;
    })) << "the sound goes on after fg";
    EXPECT_EQ(term.row_text(25), playing_notice("LOOP.VOC"));

    term.press(Key::Esc); // stops the sound
    term.press(Key::Esc); // quits
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
}

// A window that took the 80x25 the board asked for is asked for its own size again at the
// end, whether ESC or a signal ends the board.
TEST(Signals, TheEndAsksForTheWindowSizeTheBoardFound) {
    ScratchDir dir;
    dir.write_driver();
    struct End {
        const char *what;
        int signal; // 0: ESC
    };
    for (const End &end : {
             End{"ESC",     0      },
             End{"SIGTERM", SIGTERM},
             End{"SIGUSR1", SIGUSR1}
    }) {
        SCOPED_TRACE(end.what);
        Launch launch = sonikeys(dir);
        launch.rows = 20;
        launch.cols = 60;
        PtyHarness term(launch);
        ASSERT_TRUE(term.wait_until([](const PtyHarness &t) {
            return t.output().find("\x1b[8;25;80t") != std::string::npos;
        })) << term.dump();
        term.resize(25, 80); // as a terminal that takes the request
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        const std::size_t before_end = term.output().size();
        if (end.signal == 0)
            term.press(Key::Esc);
        else
            term.signal(end.signal);
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_NE(term.output().find("\x1b[8;20;60t", before_end), std::string::npos);
    }
}

} // namespace
} // namespace e2e
