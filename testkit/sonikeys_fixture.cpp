/*
 * Sets up files and launches for end-to-end tests, runs a program over pipes, and recognises what
 * it draws on the emulated terminal. A scratch folder holds the files a test writes and serves as
 * the working directory of the launch built here. That launch can go to a PtyHarness, whose screen
 * the wait functions below poll through wait_until(), or to run_piped(), which collects both
 * output streams without a terminal. The screen predicates hold no state: each looks at the
 * picture the harness has at that moment.
 */
#include "sonikeys_fixture.h"

#include "read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <tuple>

namespace e2e {

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path() / std::string(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write do nothing and leaves the stream failed, so this one test
    // covers both.
    if (!out) {
        throw std::runtime_error("cannot write " + std::string(name));
    }
}

// Makes one level only: a missing parent throws, while a directory that already exists is
// accepted.
void ScratchDir::make_directory(std::string_view name) const {
    std::filesystem::create_directory(path() / std::string(name));
}

// A file that is missing or unreadable gives the same empty string as an empty file.
std::string ScratchDir::read(std::string_view name) const {
    return support::read_file(path() / std::string(name)).value_or("");
}

std::string voc_file() {
    std::string voc = "Creative Voice File\x1a";
    // The explicit length keeps the zero byte, at which a plain literal would end. With the 20
    // bytes before it this makes the 26 that the header states.
    voc += std::string("\x1a\x00\x0a\x01\x29\x11", 6); // header size 26, version 1.10, check
    const std::string samples(64, '\x80');
    // 64 samples give 66, written below as 42 00 00 hex: three bytes, lowest first.
    const auto length = samples.size() + 2; // rate byte and packing byte come first
    voc += '\x01';                          // sound data block
    voc += static_cast<char>(length & 0xFF);
    voc += static_cast<char>((length >> 8) & 0xFF);
    voc += '\0';
    voc += static_cast<char>(0x83); // 256 - 1000000 / 8000 Hz
    voc += '\0';                    // 8-bit unpacked
    voc += samples;
    voc += '\0'; // terminator
    return voc;
}

std::string bank_file(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\r\n";
    }
    return text;
}

Launch sonikeys(const ScratchDir &dir, std::vector<std::string> args,
                std::map<std::string, std::string> env) {
    Launch launch;
    // Lets a sanitizer build or an installed binary stand in for the one built here.
    const char *override_binary = std::getenv("SONIKEYS_E2E_BINARY");
    launch.program = override_binary != nullptr ? override_binary : SONIKEYS_BINARY;
    launch.args = std::move(args);
    launch.env = {
        {"TERM",            "xterm-256color"                           },
        {"LANG",            "C.UTF-8"                                  },
        {"AUDIODEV",        "null"                                     },
 // A folder that is not there: the board makes no control socket, and nothing outside
  // the test's own folder. A test of the socket gives a folder of its own.
        {"XDG_RUNTIME_DIR", (dir.path() / "no-runtime-folder").string()},
    };
    // Applied last, so a test's value replaces the default of the same name.
    for (auto &[name, value] : env) {
        launch.env[name] = value;
    }
    // The keyboard's timing and Meta mode follow these, the colours COLORTERM; a test that
    // wants one sets it.
    launch.unset_env = {"LC_ALL",         "LC_CTYPE",   "SONIKEYS_MEMORY", "ESCDELAY", "SSH_TTY",
                        "SSH_CONNECTION", "SSH_CLIENT", "XTERM_VERSION",   "COLORTERM"};
    launch.cwd = dir.path();
    return launch;
}

namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

PipedRun run_piped(const Launch &launch, std::string_view input,
                   std::chrono::milliseconds timeout) {
    std::array<int, 2> in_pipe{}, out_pipe{}, err_pipe{};
    if (pipe2(in_pipe.data(), O_CLOEXEC) != 0 || pipe2(out_pipe.data(), O_CLOEXEC) != 0 ||
        pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const ExecArguments exec(launch);
    // Converted before the fork, because the conversion may allocate memory.
    const std::string cwd = launch.cwd.string();

    // A program that ends before it has read its input must not take the test down with it.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // A session of its own, without a controlling terminal: a run with its input and
        // output redirected would otherwise draw on the terminal the tests were started from.
        setsid();
        // The signal mask and ignored signals survive execve(), so both are put back to their
        // defaults for the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // The copies made by dup2() stay open across execve(), while the O_CLOEXEC originals
        // close. Otherwise the child would hold the write end of its own input and never see it
        // end.
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        if ((!cwd.empty() && chdir(cwd.c_str()) != 0) ||
            execve(exec.program(), exec.argv(), exec.envp()) != 0) {
            // Reached only when chdir() or execve() fails. 127 is what a shell reports for a
            // command it cannot find, and _exit() skips the exit handlers and stdio buffers copied
            // from the test process.
            _exit(127);
        }
    }
    // The parent must drop the child's ends, or its reads would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    int to_child = in_pipe[1];
    int from_out = out_pipe[0];
    int from_err = err_pipe[0];
    // A blocking write of a large input could deadlock: the child stuck on a full output pipe, the
    // parent stuck on a full input pipe.
    fcntl(to_child, F_SETFL, fcntl(to_child, F_GETFL) | O_NONBLOCK);

    PipedRun run;
    const auto deadline = Clock::now() + timeout;
    std::string_view unsent = input;
    if (unsent.empty()) {
        close_fd(to_child);
    }
    std::optional<int> raw_status;
    // Runs until both outputs have ended and the child is reaped, since bytes can remain in a pipe
    // after the exit. A descendant that keeps an output open holds the loop until the deadline.
    while (Clock::now() < deadline && (from_out >= 0 || from_err >= 0 || !raw_status)) {
        std::array<pollfd, 3> fds{
            {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}}
        };
        // Entries with a descriptor of -1 are skipped by poll(). The 20 ms limit lets the exit and
        // the deadline be checked even when no pipe stirs.
        poll(fds.data(), fds.size(), 20);
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(to_child, unsent.data(), unsent.size());
            if (n > 0) {
                unsent.remove_prefix(static_cast<std::size_t>(n));
            }
            // Closing gives the child its end of input. With SIGPIPE ignored, a child that stopped
            // reading shows up here as EPIPE, and the rest of the input is dropped.
            if (unsent.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                close_fd(to_child);
            }
        }
        for (auto [index, fd, text] : {
                 std::tuple{0, &from_out, &run.out},
                 std::tuple{1, &from_err, &run.err}
        }) {
            // Any event leads to a read, a bare hang-up included, because only the read tells
            // remaining data from the end.
            if (*fd < 0 || fds[static_cast<std::size_t>(index)].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                text->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close_fd(*fd);
            }
        }
        int raw = 0;
        if (!raw_status && waitpid(pid, &raw, WNOHANG) == pid) {
            raw_status = raw;
        }
    }
    close_fd(to_child);
    close_fd(from_out);
    close_fd(from_err);
    sigaction(SIGPIPE, &previous, nullptr);
    if (!raw_status) {
        // After setsid() the child leads a group of its own, so the first call reaches its
        // descendants too; the second covers a child that has not got that far. The run returned
        // then has its output so far and no status assigned.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        return run;
    }
    ExitStatus status;
    if (WIFEXITED(*raw_status)) {
        status.code = WEXITSTATUS(*raw_status);
    } else if (WIFSIGNALED(*raw_status)) {
        status.signal = WTERMSIG(*raw_status);
    }
    run.status = status;
    return run;
}

// The byte count serves as the cell count, so the expected text must take one byte per cell.
bool shows(const PtyHarness &term, const TextAt &at) {
    return term.text(at.row, at.col, static_cast<int>(at.text.size())) == at.text;
}

bool wait_for_texts(PtyHarness &term, const std::vector<TextAt> &texts,
                    std::chrono::milliseconds timeout) {
    // All texts must stand on the screen at the same moment; seeing them one after another is not
    // enough.
    return term.wait_until(
        [&](const PtyHarness &t) {
            for (const TextAt &at : texts) {
                if (!shows(t, at)) {
                    return false;
                }
            }
            return true;
        },
        timeout);
}

bool has_shown(const PtyHarness &term, std::string_view text) {
    const auto &history = term.row_history();
    // Compares whole entries, not parts of them, and needs watch_row() to have been called before
    // the text appeared.
    return std::find(history.begin(), history.end(), text) != history.end();
}

// Searches the raw output from byte offset `from`; passing the output's size before an action
// keeps earlier bells from counting.
bool wait_for_bell(PtyHarness &term, std::size_t from, std::chrono::milliseconds timeout) {
    return term.wait_until(
        [from](const PtyHarness &t) { return t.output().find('\a', from) != std::string::npos; },
        timeout);
}

namespace {

// The checks run from row 1 to row 24, so a half-drawn frame fails. "W:" at column 21 tells this
// layout from the wide one, which has it at column 41.
bool narrow_list_shown(const PtyHarness &t) {
    return t.row_text(1).rfind("SOUND BANK # ", 0) == 0 &&
           t.text(3, 40, static_cast<int>(PanelHeading.size())) == PanelHeading &&
           t.text(17, 40, 22) == "  ESC    Exits program" && t.text(24, 1, 2) == "w:" &&
           t.text(24, 21, 2) == "W:";
}

} // namespace

bool wait_for_board(PtyHarness &term, std::chrono::milliseconds timeout) {
    // A frame reaches the pty in pieces, top row first: wait for its last rows as well.
    return term.wait_until(
        [](const PtyHarness &t) { return narrow_list_shown(t) && t.cell(25, 80).bg == 6; },
        timeout);
}

// Leaves row 25 unchecked, unlike wait_for_board().
bool wait_for_narrow_list(PtyHarness &term, std::chrono::milliseconds timeout) {
    return term.wait_until(narrow_list_shown, timeout);
}

bool wait_for_wide_board(PtyHarness &term, std::chrono::milliseconds timeout) {
    return term.wait_until(
        [](const PtyHarness &t) {
            // The heading must also be gone from column 40, so a frame still showing the narrow
            // layout's panel does not pass.
            return t.text(24, 1, 2) == "w:" && t.text(24, 41, 2) == "W:" &&
                   t.text(3, 40, static_cast<int>(PanelHeading.size())) != PanelHeading;
        },
        timeout);
}

} // namespace e2e
