// Signals from outside end the board the way they end any program, with the terminal given
// back first: the shell's $? names the signal and the terminal is usable at once.
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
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
        {"SIGTERM",     SIGTERM      },
        {"SIGHUP",      SIGHUP       },
        {"SIGINT",      SIGINT       },
        {"SIGUSR1",     SIGUSR1      },
        {"SIGUSR2",     SIGUSR2      },
        {"SIGALRM",     SIGALRM      },
        {"SIGVTALRM",   SIGVTALRM    },
        {"SIGPROF",     SIGPROF      },
        {"SIGSTKFLT",   SIGSTKFLT    },
        {"SIGPWR",      SIGPWR       },
        {"SIGIO",       SIGIO        },
        {"SIGRTMIN",    SIGRTMIN     },
        {"SIGRTMIN+7",  SIGRTMIN + 7 },
        {"SIGRTMAX",    SIGRTMAX     },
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

} // namespace
} // namespace e2e
