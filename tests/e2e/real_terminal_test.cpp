// The board in real terminal programs (xterm as it comes, rxvt-unicode, mlterm) on an X
// server of the test's own, typed at through real key events. What the board did is read
// back from the macro file it writes and from its exit code, never from the screen.
#include "sonikeys_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Generous: a loaded machine starts an X server and a terminal slowly, and a passing run
// never waits this long.
constexpr auto StartTimeout = std::chrono::seconds(20);

bool on_path(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A child process with the given environment; `keep_fd`, if set, stays open in it as fd 3,
// and `out_fd`, if set, is its standard output.
pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &env,
            const std::filesystem::path &cwd, int keep_fd = -1, int out_fd = -1) {
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    if (keep_fd >= 0 && keep_fd != 3) {
        dup2(keep_fd, 3);
        close(keep_fd);
    }
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out_fd >= 0 ? out_fd : null, 1);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0)
        _exit(127);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void end_group(pid_t pid) {
    if (pid <= 0)
        return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An X server on a display that it picks itself among the free ones (-displayfd).
class XServer {
public:
    explicit XServer(const std::filesystem::path &dir) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                     {"PATH=" + std::string(std::getenv("PATH"))}, dir, fds[1]);
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + StartTimeout;
        while (Clock::now() < deadline) {
            pollfd fd{fds[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            char ch = 0;
            if (read(fds[0], &ch, 1) != 1 || ch == '\n')
                break;
            number.push_back(ch);
        }
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    // Asked to end first: an X server killed outright leaves its socket in /tmp/.X11-unix.
    ~XServer() {
        if (pid_ > 0 && kill(pid_, SIGTERM) == 0 && wait_for(pid_, StartTimeout))
            return;
        end_group(pid_);
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct TerminalProgram {
    const char *name;
    std::vector<std::string> args; // before -e
};

void PrintTo(const TerminalProgram &program, std::ostream *out) {
    *out << program.name;
}

// What the shell in the terminal runs: the board, XTERM_VERSION dropped as ssh drops it,
// and its exit code written where the test can read it; `before` and `after` run around it.
std::string board_command(const std::string &before = {}, const std::string &after = {}) {
    return "unset XTERM_VERSION; " + before + "\"" + std::string(SONIKEYS_BINARY) +
           "\" /B1; echo $? > exit_code" + after;
}

class RealTerminal : public testing::TestWithParam<TerminalProgram> {
protected:
    void SetUp() override {
        for (const char *tool : {"Xvfb", "xdotool", GetParam().name})
            if (!on_path(tool))
                GTEST_SKIP() << tool << " is not installed (make deps installs it)";
        dir_.write_driver();
        std::vector<std::string> lines(2 + 46);
        lines[0] = "Real";
        for (const char key : {'a', 'b', 'c', 'd'}) {
            const std::string name = std::string(1, static_cast<char>(key - 'a' + 'A')) + ".VOC";
            lines[1 + static_cast<std::size_t>(key - 'a' + 1)] = name + ";" + name;
            dir_.write(name, voc_file());
        }
        dir_.write("SOUND.1", bank_file(lines));
        dir_.make_directory("run");
        server_ = std::make_unique<XServer>(dir_.path());
        if (server_->display().empty())
            FAIL() << "Xvfb did not start";
    }

    void TearDown() override {
        end_group(terminal_);
        server_.reset();
    }

    std::vector<std::string> environment() const {
        const std::string home = dir_.path().string();
        return {"PATH=" + std::string(std::getenv("PATH")),
                "DISPLAY=" + server_->display(),
                "HOME=" + home, // no resources but the programs' defaults
                "LANG=C.UTF-8",
                "AUDIODEV=null",
                "XDG_RUNTIME_DIR=" + home + "/run",
                "SHELL=/bin/sh"};
    }

    // 0 once `args` ran to success within the timeout.
    bool run(std::vector<std::string> args) {
        const pid_t pid = spawn(args, environment(), dir_.path());
        const std::optional<int> code = wait_for(pid, StartTimeout);
        if (!code)
            end_group(pid);
        return code == 0;
    }

    // The terminal runs the board; true once the board answers --status and the terminal's
    // window has the keyboard's focus.
    bool start_board(const std::vector<std::string> &options = {},
                     const std::string &command = board_command()) {
        std::vector<std::string> args = {GetParam().name};
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-e", "/bin/sh", "-c", command});
        terminal_ = spawn(args, environment(), dir_.path());
        const auto deadline = Clock::now() + StartTimeout;
        while (Clock::now() < deadline) {
            if (!board_status().empty()) {
                std::string window = output_of({"xdotool", "search", "--sync", "--onlyvisible",
                                                "--pid", std::to_string(terminal_)});
                window = window.substr(0, window.find('\n'));
                return !window.empty() && run({"xdotool", "windowfocus", "--sync", window});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // What the board says of itself (`sonikeys --status`); empty while no board answers.
    std::string board_status() { return output_of({SONIKEYS_BINARY, "--status"}); }

    // The standard output of `args`, empty unless it succeeds.
    std::string output_of(const std::vector<std::string> &args) {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        const pid_t pid = spawn(args, environment(), dir_.path(), -1, fds[1]);
        close(fds[1]);
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        close(fds[0]);
        return wait_for(pid, StartTimeout) == 0 ? text : std::string();
    }

    bool keys(const std::vector<std::string> &names) {
        std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
        args.insert(args.end(), names.begin(), names.end());
        return run(args);
    }

    std::optional<int> board_exit_code() {
        if (!wait_for(terminal_, StartTimeout))
            return std::nullopt;
        terminal_ = -1;
        const std::string text = dir_.read("exit_code");
        if (text.empty())
            return std::nullopt;
        return std::stoi(text);
    }

    // The keys of macro `digit` in the macro file, in order.
    std::string macro_keys(char digit) const {
        std::string keys;
        std::istringstream file(dir_.read("SONIKEYS.MAC"));
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] != digit)
                continue;
            for (std::size_t at = line.find(':'); at != std::string::npos;
                 at = line.find(':', at + 1))
                keys.push_back(line[at - 1]);
        }
        return keys;
    }

    ScratchDir dir_;
    std::unique_ptr<XServer> server_;
    pid_t terminal_ = -1;
};

// Recorded while the keys are typed: Alt-H opens the help screen, whose closing key (a) is
// taken by it and not recorded; a typed è is a letter the board ignores, so the c after it
// is recorded. The keypad's Home starts the recording where the terminal sends it.
TEST_P(RealTerminal, AltHOpensTheHelpAndEGraveIsALetter) {
    ASSERT_TRUE(start_board());
    ASSERT_TRUE(keys({"KP_Home", "1", "b", "alt+h", "a", "egrave", "c", "Escape"}));
    // ESC ends the recording; the macro file holds it once the next ESC has quit the board.
    ASSERT_TRUE(keys({"Escape"}));
    EXPECT_EQ(board_exit_code(), 0);
    EXPECT_EQ(macro_keys('1'), "bc") << dir_.read("SONIKEYS.MAC");
}

// Ctrl-F makes the auto-defined bank where Ctrl-F1 sends nothing (mlterm).
TEST_P(RealTerminal, CtrlFMakesTheAutoDefinedBank) {
    ASSERT_TRUE(start_board());
    ASSERT_NE(board_status().find("Real"), std::string::npos) << board_status();
    ASSERT_TRUE(keys({"ctrl+f"}));
    const auto deadline = Clock::now() + StartTimeout;
    while (board_status().find("Auto Defined") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(board_status().find("Auto Defined"), std::string::npos) << board_status();
    ASSERT_TRUE(keys({"Escape"}));
    EXPECT_EQ(board_exit_code(), 0);
}

// A window of 60x20 takes the 80x25 the board asks for, and its own size again when the board
// ends (xterm with window operations allowed, which its default forbids). A job of the shell
// in the terminal writes the size it sees until the test is done.
TEST_P(RealTerminal, TheWindowGetsItsSizeBackWhenTheBoardEnds) {
    std::vector<std::string> options = {"-geometry", "60x20"};
    if (std::string(GetParam().name) == "xterm")
        options.insert(options.end(), {"-xrm", "XTerm*allowWindowOps: true"});
    // A job in the background has no terminal for standard input, so it names it.
    const std::string watch = "(while :; do stty size < /dev/tty > size_now.new; "
                              "mv size_now.new size_now; sleep 0.1; done) & watch=$!; ";
    const std::string until_done = "; while [ ! -e done ]; do sleep 0.1; done; kill $watch";
    ASSERT_TRUE(
        start_board(options, board_command("stty size > size_before; " + watch, until_done)));
    const auto size_becomes = [this](const std::string &size) {
        const auto deadline = Clock::now() + StartTimeout;
        while (dir_.read("size_now") != size && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return dir_.read("size_now") == size;
    };
    EXPECT_EQ(dir_.read("size_before"), "20 60\n");
    EXPECT_TRUE(size_becomes("25 80\n")) << "the window took the size asked";
    ASSERT_TRUE(keys({"Escape"}));
    const auto deadline = Clock::now() + StartTimeout;
    while (dir_.read("exit_code").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(size_becomes("20 60\n")) << "the size found, given back: " << dir_.read("size_now");
    dir_.write("done", "");
    EXPECT_EQ(board_exit_code(), 0);
}

const std::vector<TerminalProgram> Programs = {
    {"xterm",  {}},
    {"urxvt",  {}},
    {"mlterm", {}},
};

std::string program_name(const testing::TestParamInfo<TerminalProgram> &program) {
    return program.param.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, RealTerminal, testing::ValuesIn(Programs), program_name);

} // namespace
} // namespace e2e
