#include "host/linux/terminal.h"
#include "pty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::Pty;
using test_support::ScopedEnv;

// Owns both ends of a pipe and closes what is still open when it goes. A Terminal is handed the
// bare descriptors, so the Pipe is declared before it and outlives it.
struct Pipe {
    Pipe() {
        if (pipe(fds) != 0)
            fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        close_writer();
        if (fds[0] >= 0)
            close(fds[0]);
    }
    void close_writer() {
        if (fds[1] >= 0)
            close(fds[1]);
        // Marks the end as closed, so that read_all() and then the destructor can call this again
        // without closing a descriptor twice.
        fds[1] = -1;
    }
    // Gives up the write end first: as long as it is open here, read() would wait for more instead
    // of returning 0. Nothing can be written through this pipe afterwards.
    std::string read_all() {
        close_writer();
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
    int fds[2];
};

TEST(Terminal, WithoutATerminalKeysComeFromStandardInput) {
    Pipe input, output;
    ASSERT_EQ(write(input.fds[1], "a\nb\r", 4), 4);
    input.close_writer();
    screen::TextConsole console;
    host::Terminal terminal(console, input.fds[0], output.fds[1]);
    terminal.start();
    EXPECT_FALSE(terminal.full_screen());
    bool playing = true;
    terminal.set_idle_probe([&] { return !playing; });
    for (const int key : {int{'a'}, 13, int{'b'}, 13})
        EXPECT_EQ(terminal.read_key(), key);
    // Input has ended: Enter once, which ends an endless repeat; ESC only once nothing plays,
    // and it keeps coming.
    EXPECT_EQ(terminal.read_key(), 13);
    EXPECT_FALSE(terminal.key_waiting());
    playing = false;
    EXPECT_TRUE(terminal.key_waiting());
    EXPECT_EQ(terminal.read_key(), 27);
    EXPECT_EQ(terminal.read_key(), 27);
}

TEST(Terminal, AfterTheEndOfInputWaitingBlocksUntilWoken) {
    Pipe input, output;
    input.close_writer();
    screen::TextConsole console;
    host::Terminal terminal(console, input.fds[0], output.fds[1]);
    terminal.start();
    terminal.set_idle_probe([] { return false; });
    EXPECT_EQ(terminal.read_key(), 13);
    EXPECT_FALSE(terminal.key_waiting());
    std::atomic<bool> woken = false;
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        woken = true;
        terminal.wake();
    });
    terminal.wait_for_event();
    EXPECT_TRUE(woken);
    waker.join();
}

TEST(Terminal, FinishPrintsTheFinalContentUnlessTheScreenWasCleared) {
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared);
        // Built anew for both values, since read_all() closes the writer for good.
        Pipe input, output;
        screen::TextConsole console;
        console.writeln("Use the parameter ? for help.");
        host::Terminal terminal(console, input.fds[0], output.fds[1]);
        terminal.start();
        terminal.finish(cleared);
        EXPECT_EQ(output.read_all(), cleared ? "" : "Use the parameter ? for help.\n");
    }
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class FullScreen : public testing::Test {
protected:
    void SetUp() override {
        if (!pty_.ok())
            GTEST_SKIP() << "no pseudo-terminal";
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
            GTEST_SKIP() << "no C.UTF-8 locale";
    }

    ScopedEnv term_{"TERM", "xterm-256color"};
    ScopedEnv colour_term_{"COLORTERM", ""}; // 256 colours, whatever the machine's terminal
    ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
    // 24 rows is one short of the 25 the board needs; tests that want the whole screen call
    // set_size() before they start the terminal.
    Pty pty_{24, 80};
    screen::TextConsole console_;
};

TEST_F(FullScreen, TooSmallATerminalAsksForRoomAndShowsANoticeUntilItIsLargeEnough) {
    pty_.set_size(24, 79);
    host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
    terminal.start();
    ASSERT_TRUE(terminal.full_screen());
    console_.TEXTCOLOR(15);
    console_.TEXTBACKGROUND(1);
    console_.write("HELLO \x1b[31m");
    EXPECT_FALSE(terminal.key_waiting());
    std::string drawn = pty_.drawn();
    EXPECT_TRUE(contains(drawn, "\x1b[8;25;80t"));
    EXPECT_TRUE(
        contains(drawn, "SONIKEYS needs a terminal of 80x24; this one is 79x24. ESC quits."));
    EXPECT_FALSE(contains(drawn, "HELLO"));

    // Nothing acts on a board no one sees; ESC, with no one to end the board, is let through.
    pty_.type("a\t\x1b[1;5Ph");
    EXPECT_FALSE(terminal.key_waiting());
    pty_.type("\x1b");
    EXPECT_TRUE(terminal.key_waiting());
    EXPECT_EQ(terminal.read_key(), 27);

    pty_.set_size(25, 80);
    raise(SIGWINCH);
    terminal.wait_for_event(); // woken by the resize
    EXPECT_FALSE(terminal.key_waiting());
    drawn = pty_.drawn();
    EXPECT_TRUE(contains(drawn, "HELLO"));
    // The console's ESC byte shows as its glyph, never as the start of a sequence.
    EXPECT_TRUE(contains(drawn, "\xe2\x86\x90[31m"));
    EXPECT_FALSE(contains(drawn, "\x1b[8;25;80t"));

    terminal.finish(false);
    drawn = pty_.drawn();
    const std::size_t left_screen = drawn.find("\x1b[?1049l");
    const std::size_t printed =
        drawn.find("\x1b[0;38;5;231;48;5;19mHELLO \xe2\x86\x90[31m\x1b[0;38;5;248;48;5;16m");
    ASSERT_NE(left_screen, std::string::npos);
    ASSERT_NE(printed, std::string::npos);
    EXPECT_LT(left_screen, printed);
    EXPECT_LT(drawn.find("\x1b[8;24;79t"), printed) << "the size found, given back first";
}

// The write() calls this thread has made, as the kernel counts them.
std::optional<long> writes_so_far() {
    // thread-self rather than self, so that writes of other threads are not counted. The file is a
    // list of "name: value" pairs, and reading it adds no write of its own.
    std::ifstream io("/proc/thread-self/io");
    std::string name;
    long value = 0;
    while (io >> name >> value)
        if (name == "syscw:")
            return value;
    // Reached when the file cannot be opened or has no such entry; the test below then skips.
    return std::nullopt;
}

// Every write to a terminal wakes its reader and pushes the terminal's buffer on; a press
// changes the status line twice, so each change goes out whole in one write.
TEST_F(FullScreen, EachChangeReachesTheTerminalInOneWrite) {
    if (!writes_so_far())
        GTEST_SKIP() << "no count of write calls in /proc";
    pty_.set_size(25, 80);
    host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
    terminal.start();
    ASSERT_TRUE(terminal.full_screen());
    // The first drawing of the whole screen is made and thrown away here, so that the loop
    // measures single changes only.
    terminal.key_waiting();
    pty_.drawn();
    const auto status_line = [&](const std::string &text) {
        // The window is row 25 alone, so CLRSCR() blanks the status line and leaves the board
        // above it. The clearing and the new text are two changes to the console before anything
        // is sent.
        console_.WINDOW(1, 25, 80, 25);
        console_.TEXTBACKGROUND(6);
        console_.TEXTCOLOR(15);
        console_.CLRSCR();
        console_.write(text);
    };
    struct Change {
        const char *what;
        std::function<void()> draw;
        std::string shown;
    };
    const std::vector<Change> changes = {
        {"a notice",           [&] { status_line("Playing sound [KICK.VOC] ..."); }, "Playing sound"},
        {"the notice blanked", [&] { status_line(""); },                             "\x1b["        },
        {"rows far apart",
         [&] {
             console_.WINDOW(1, 1, 60, 1);
             console_.CLRSCR();
             console_.write("SOUND BANK # 2");
             status_line("Paused sound [KICK.VOC]...");
         },                                                                          "Paused sound" },
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.draw();
        // Read after the console was changed and before key_waiting(), so the difference is what
        // sending the change costs.
        const std::optional<long> before = writes_so_far();
        EXPECT_FALSE(terminal.key_waiting());
        const std::optional<long> after = writes_so_far();
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*after - *before, 1);
        EXPECT_TRUE(contains(pty_.drawn(), change.shown));
    }
    terminal.finish(true);
}

TEST_F(FullScreen, LargeEnoughATerminalIsNotAskedToResize) {
    pty_.set_size(30, 100);
    host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
    terminal.start();
    console_.write("top left");
    terminal.key_waiting();
    terminal.bell();
    const std::string drawn = pty_.drawn();
    EXPECT_TRUE(contains(drawn, "top left"));
    EXPECT_TRUE(contains(drawn, "\x07"));
    EXPECT_FALSE(contains(drawn, "\x1b[8;"));
    terminal.finish(true);
    const std::string at_end = pty_.drawn();
    EXPECT_FALSE(contains(at_end, "top left"));
    EXPECT_FALSE(contains(at_end, "\x1b[8;")) << "no size to give back";
}

// The size the board found is asked for again at its end, once the window took the size the
// board asked for; a window the user has sized since keeps that size.
TEST_F(FullScreen, TheEndGivesBackTheSizeFoundUnlessTheUserSizedTheWindow) {
    struct SizeCase {
        const char *what;
        int rows_taken; // the window's size when the board ends
        int columns_taken;
        bool given_back;
    };
    const std::vector<SizeCase> cases = {
        {"the window took the size asked", 25, 80,  true },
        {"the terminal ignored the ask",   20, 60,  false},
        {"the user sized it since",        30, 100, false},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A process for each case: ncurses keeps the memory of every screen but the last.
        Pipe seen;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pty_.set_size(20, 60);
            host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
            terminal.start();
            terminal.key_waiting();
            const bool asked = contains(pty_.drawn(), "\x1b[8;25;80t");
            pty_.set_size(c.rows_taken, c.columns_taken);
            raise(SIGWINCH);
            terminal.key_waiting();
            terminal.finish(true);
            const std::string at_end = pty_.drawn();
            const std::size_t given = at_end.find("\x1b[8;20;60t");
            const bool was_given = given != std::string::npos;
            const bool after_leaving = was_given && given > at_end.find("\x1b[?1049l");
            const char report[3] = {asked ? 'A' : '-', was_given ? 'G' : '-',
                                    after_leaving ? 'L' : '-'};
            _exit(write(seen.fds[1], report, sizeof report) == 3 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string report = seen.read_all();
        EXPECT_EQ(report, c.given_back ? "AGL" : "A--")
            << "A: asked for 80x25, G: the size found given back, L: after leaving the board";
    }
}

// Redirected standard input and output: the board draws on the terminal named, reads its keys
// there, and prints what the shell keeps to standard output, plain as into any file.
TEST_F(FullScreen, RedirectedRunsDrawOnTheControllingTerminal) {
    pty_.set_size(25, 80);
    // The pty's own device name takes the place of the controlling terminal, so the test does not
    // depend on where it is run.
    const char *path = ttyname(pty_.terminal_fd());
    ASSERT_NE(path, nullptr);
    Pipe input, output;
    // Neither stream is a terminal; without the path given next this would run as the pipe tests
    // above do.
    host::Terminal terminal(console_, input.fds[0], output.fds[1]);
    terminal.use_controlling_terminal(path);
    terminal.start();
    ASSERT_TRUE(terminal.full_screen());
    console_.TEXTCOLOR(14);
    console_.writeln("on the terminal");
    EXPECT_FALSE(terminal.key_waiting());
    EXPECT_TRUE(contains(pty_.drawn(), "on the terminal"));
    pty_.type("\x03"); // Ctrl-C: a key, never a signal
    ASSERT_TRUE(terminal.key_waiting());
    EXPECT_EQ(terminal.read_key(), 3);
    terminal.finish(false);
    // TEXTCOLOR(14) leaves no trace here: a pipe gets the words without colour sequences.
    EXPECT_EQ(output.read_all(), "on the terminal\n");
    EXPECT_FALSE(contains(pty_.drawn(), "on the terminal"));
}

TEST_F(FullScreen, ATerminalThatCannotPlaceTheCursorIsNeverTakenOver) {
    // Overrides the fixture's TERM for this body only; it is destroyed first and puts
    // xterm-256color back before term_ restores the outer value.
    ScopedEnv dumb{"TERM", "dumb"};
    host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
    bool told = false;
    terminal.set_cannot_show_handler([&] { told = true; });
    terminal.start();
    EXPECT_FALSE(terminal.full_screen());
    // The note stays empty until key_waiting() has run, although full_screen() is already false
    // after start().
    EXPECT_EQ(terminal.end_note(), "");
    terminal.key_waiting();
    EXPECT_TRUE(told);
    EXPECT_EQ(terminal.end_note(),
              "SONIKEYS needs a terminal that can place the cursor; TERM=dumb cannot.\n");
    terminal.finish(true);
    // Not one escape byte may have been sent, neither at the start nor by finish().
    EXPECT_EQ(pty_.drawn().find('\x1b'), std::string::npos);
}

// A signal that ends the process first gives the terminal back, then ends it as it would have:
// every signal whose default action ends a process, those that leave a core file too.
TEST_F(FullScreen, EndingSignalsRestoreTheTerminal) {
    struct EndingSignal {
        const char *what;
        int number;
    };
    const std::vector<EndingSignal> cases = {
        {"SIGTERM",   SIGTERM  },
        {"SIGHUP",    SIGHUP   },
        {"SIGINT",    SIGINT   },
        {"SIGQUIT",   SIGQUIT  },
        {"SIGSEGV",   SIGSEGV  },
        {"SIGABRT",   SIGABRT  },
        {"SIGBUS",    SIGBUS   },
        {"SIGFPE",    SIGFPE   },
        {"SIGILL",    SIGILL   },
        {"SIGTRAP",   SIGTRAP  },
        {"SIGSYS",    SIGSYS   },
        {"SIGXCPU",   SIGXCPU  },
        {"SIGXFSZ",   SIGXFSZ  },
        {"SIGUSR1",   SIGUSR1  },
        {"SIGUSR2",   SIGUSR2  },
        {"SIGALRM",   SIGALRM  },
        {"SIGVTALRM", SIGVTALRM},
        {"SIGPROF",   SIGPROF  },
        {"SIGSTKFLT", SIGSTKFLT},
        {"SIGPWR",    SIGPWR   },
        {"SIGPIPE",   SIGPIPE  },
        {"SIGIO",     SIGIO    },
        {"SIGRTMIN",  SIGRTMIN },
        {"SIGRTMAX",  SIGRTMAX },
    };
    termios before{};
    ASSERT_EQ(tcgetattr(pty_.terminal_fd(), &before), 0);
    for (const EndingSignal &each : cases) {
        SCOPED_TRACE(each.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No core file anywhere, whatever the machine's core pattern says.
            prctl(PR_SET_DUMPABLE, 0);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // As in a fresh process: earlier tests may have let ncurses install its handlers.
            for (const EndingSignal &other : cases)
                signal(other.number, SIG_DFL);
            host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
            terminal.start();
            terminal.key_waiting();
            raise(each.number);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), each.number);
        termios after{};
        ASSERT_EQ(tcgetattr(pty_.terminal_fd(), &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
        const std::string drawn = pty_.drawn();
        EXPECT_TRUE(contains(drawn, "\x1b[?1049l")) << "left the alternate screen";
        EXPECT_TRUE(contains(drawn, "\x1b[?25h")) << "cursor shown";
    }
}

// Ctrl-Z is a key on the board's raw terminal; a SIGTSTP sent from outside stops the board as
// a job is stopped, with the terminal given back, and once it goes on the board takes the
// terminal again and draws its whole screen anew.
TEST_F(FullScreen, AStopSignalGivesTheTerminalBackUntilTheBoardGoesOn) {
    pty_.set_size(25, 80);
    termios before{};
    ASSERT_EQ(tcgetattr(pty_.terminal_fd(), &before), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A job of its own, as a shell starts it: the kernel drops the stop signals of an
        // orphaned process group.
        setpgid(0, 0);
        signal(SIGTSTP, SIG_DFL);
        host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
        terminal.start();
        console_.write("on the board");
        terminal.key_waiting();
        // The child stands still here until the parent sends SIGCONT; the next key_waiting() then
        // repaints.
        raise(SIGTSTP);
        terminal.key_waiting();
        const bool full_screen = terminal.full_screen();
        terminal.finish(true);
        // The exit status carries the answer to the parent, since a failed expectation in the
        // child would not be seen there.
        _exit(full_screen ? 0 : 1);
    }
    int status = 0;
    // WUNTRACED makes the wait return for a stopped child too; without it the parent would wait
    // for an exit that cannot come before its own SIGCONT.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    termios stopped{};
    ASSERT_EQ(tcgetattr(pty_.terminal_fd(), &stopped), 0);
    EXPECT_EQ(stopped.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    std::string drawn = pty_.drawn();
    const std::size_t shown = drawn.find("on the board");
    // The last departure counts, so the search runs from the end.
    const std::size_t left = drawn.rfind("\x1b[?1049l");
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(shown, left);

    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The output from before the stop was taken above, so both finds below can only hit what was
    // sent after SIGCONT.
    drawn = pty_.drawn();
    const std::size_t entered = drawn.find("\x1b[?1049h");
    const std::size_t repainted = drawn.find("on the board");
    ASSERT_NE(entered, std::string::npos);
    ASSERT_NE(repainted, std::string::npos);
    EXPECT_LT(entered, repainted);
}

// A board in a job of its own (a shell's job), which reads keys until it takes an `x` or
// stops on its own, and reports the keys it took on `keys`.
pid_t start_key_reader(const screen::TextConsole &console, int terminal_fd, Pipe &keys) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    setpgid(0, 0); // as in the stop signal's test
    signal(SIGTSTP, SIG_DFL);
    host::Terminal terminal(console, terminal_fd, terminal_fd);
    terminal.start();
    std::string got;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find('x') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        if (terminal.key_waiting())
            got.push_back(static_cast<char>(terminal.read_key()));
        else
            terminal.wait_for_event_for(100);
    }
    terminal.finish(true);
    _exit(write(keys.fds[1], got.data(), got.size()) == static_cast<ssize_t>(got.size()) ? 0 : 1);
}

void wait_until_drawn(Pty &pty, const std::string &text) {
    std::string drawn;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!contains(drawn, text) && std::chrono::steady_clock::now() < give_up)
        drawn += pty.drawn();
    ASSERT_TRUE(contains(drawn, text));
}

// Ctrl-Z stops the board as a shell's Ctrl-Z stops any program, in the cooked terminal it gave
// back. Keys typed before it are handled first; what was typed after it stays with the
// terminal for the shell ("fg", Enter), and the board never plays it.
TEST_F(FullScreen, CtrlZStopsTheBoardAndLeavesWhatFollowsItToTheShell) {
    pty_.set_size(25, 80);
    termios before{};
    ASSERT_EQ(tcgetattr(pty_.terminal_fd(), &before), 0);
    Pipe keys;
    console_.write("on the board");
    const pid_t child = start_key_reader(console_, pty_.terminal_fd(), keys);
    ASSERT_GE(child, 0);
    keys.close_writer();
    wait_until_drawn(pty_, "on the board");
    pty_.type("a\x1a"
              "fg\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    termios stopped{};
    ASSERT_EQ(tcgetattr(pty_.terminal_fd(), &stopped), 0);
    EXPECT_EQ(stopped.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_TRUE(contains(pty_.drawn(), "\x1b[?1049l")) << "left the alternate screen";
    // The shell's turn: the line typed after Ctrl-Z is there for it.
    pollfd line{pty_.terminal_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&line, 1, 10000), 1);
    char typed[16] = {};
    EXPECT_EQ(read(pty_.terminal_fd(), typed, sizeof typed), 3);
    EXPECT_STREQ(typed, "fg\n");

    pty_.type("x\n"); // a whole line while the board is stopped, read once it goes on
    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(keys.read_all(), "ax");
}

// Code page 437 shows byte 26 as an arrow: the arrow typed on a UTF-8 keyboard (AltGr-I on a
// German layout) is that byte as a key, never a stop.
TEST_F(FullScreen, AnArrowTypedIsAKeyAndNoStop) {
    Pipe keys;
    const pid_t child = start_key_reader(console_, pty_.terminal_fd(), keys);
    ASSERT_GE(child, 0);
    keys.close_writer();
    wait_until_drawn(pty_, "\x1b[?1049h");
    pty_.type("\xe2\x86\x92x");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the arrow stopped the board";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(keys.read_all(), "\x1a"
                               "x");
}

} // namespace

namespace {

// A source of keys from outside on a pipe, as the control socket and the MIDI port are.
class PipeKeySource final : public host::KeySource {
public:
    explicit PipeKeySource(Pipe &pipe) : pipe_(pipe) {}
    int descriptor() const override { return pipe_.fds[0]; }
    void take_keys(std::vector<std::uint8_t> &keys, std::size_t) override {
        char bytes[64];
        const ssize_t got = read(pipe_.fds[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < got; ++i)
            keys.push_back(static_cast<std::uint8_t>(bytes[i]));
    }
    void before_wait() override { ++waits; }
    int waits = 0;

private:
    Pipe &pipe_;
};

} // namespace

TEST_F(FullScreen, KeysFromAnOutsideSourceEndTheWaitBesideTypedOnes) {
    Pipe outside;
    PipeKeySource source(outside);
    host::Terminal terminal(console_, pty_.terminal_fd(), pty_.terminal_fd());
    terminal.add_key_source(source);
    terminal.start();
    ASSERT_TRUE(terminal.full_screen());
    ASSERT_EQ(write(outside.fds[1], "x\x1bq", 3), 3);
    EXPECT_EQ(terminal.read_key(), 'x');
    EXPECT_EQ(terminal.read_key(), 'q'); // ESC from outside never reaches the board
    EXPECT_GE(source.waits, 1);
    pty_.type("t");
    EXPECT_EQ(terminal.read_key(), 't');
    terminal.finish(true);
}
