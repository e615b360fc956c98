// The exit codes are the board's answer to a batch file, whatever standard output is: here a
// pipe whose reader has already gone, as in `sonikeys /? | true`.
#include "sonikeys_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// Runs the program with standard input from /dev/null and standard output into a pipe that
// nobody reads any more; what $? would show, or -1 when it did not end in time.
int status_with_closed_output(const Launch &launch) {
    std::array<int, 2> out_pipe{};
    if (pipe2(out_pipe.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    close(out_pipe[0]); // the reader is gone before the program writes a byte
    const ExecArguments exec(launch);
    const std::string cwd = launch.cwd.string();

    const pid_t pid = fork();
    if (pid == 0) {
        setsid(); // no controlling terminal: the board runs as in a batch file
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        if ((!cwd.empty() && chdir(cwd.c_str()) != 0) ||
            execve(exec.program(), exec.argv(), exec.envp()) != 0) {
            _exit(127);
        }
    }
    close(out_pipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + DefaultTimeout;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(ClosedOutput, EveryDocumentedExitCodeHolds) {
    ScratchDir with_driver;
    with_driver.write_driver();
    ScratchDir without_driver;
    struct Case {
        const char *what;
        const ScratchDir &dir;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
    };
    const Case cases[] = {
        {"the help listing",             with_driver,    {"/?"}, {}, 0  },
        {"the end of the input",         with_driver,    {},     {}, 0  },
        {"report 1000: no sound device",
         with_driver,                                    {},
         {{"AUDIODEV", "sonikeys_no_such_device"}},
         232                                                            },
        {"report 1003: no CT-VOICE.DRV", without_driver, {},     {}, 235},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(status_with_closed_output(sonikeys(c.dir, c.args, c.env)), c.status);
    }
}

} // namespace
} // namespace e2e
