/*
 * Runs a program in a pseudo-terminal and keeps the screen it draws in a libvterm terminal, so
 * that a test can press keys and look at cells, text and colours. Output travels from the pty
 * through pump() to feed(), which records each byte and passes it to libvterm; libvterm's
 * callbacks then update the harness. Keys and the terminal's own replies go the other way, through
 * write_all(). No thread reads in the background: the screen moves on only while a call pumps, as
 * the waiting calls do. Rows and columns count from 1 here and from 0 in libvterm.
 */
#include "pty_harness.h"

#include <vterm.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The two orders differ in which bit means red and which means blue, so the table swaps bits 0 and
// 2 and leaves green and brightness alone: 1 becomes 4, 3 becomes 6 and 12 becomes 9.
constexpr int AnsiToDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The lead byte tells the length and each following byte carries six bits. U+2588 falls in the
// three-byte range and becomes E2 96 88.
void append_utf8(std::string &out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The PC's text-mode colours in ANSI order (black, red, green, brown, blue, magenta, cyan,
// light gray, then the bright eight): what a board that draws the DOS palette itself sends.
constexpr std::array<std::array<int, 3>, 16> DosPaletteInAnsiOrder = {
    {
     {0x00, 0x00, 0x00},
     {0xAA, 0x00, 0x00},
     {0x00, 0xAA, 0x00},
     {0xAA, 0x55, 0x00},
     {0x00, 0x00, 0xAA},
     {0xAA, 0x00, 0xAA},
     {0x00, 0xAA, 0xAA},
     {0xAA, 0xAA, 0xAA},
     {0x55, 0x55, 0x55},
     {0xFF, 0x55, 0x55},
     {0x55, 0xFF, 0x55},
     {0xFF, 0xFF, 0x55},
     {0x55, 0x55, 0xFF},
     {0xFF, 0x55, 0xFF},
     {0x55, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF},
     }
};

// Colour index 0-15 as the terminal shows it, -1 for the default colour. Direct RGB and the
// 256-colour range are matched to the nearest colour of the DOS palette, whose ANSI index
// stands for it.
int ansi_index(VTerm *vt, const VTermColor &colour) {
    // The default colours must be caught first: libvterm marks them by a flag beside an ordinary
    // colour value, so they would otherwise pass for a colour the program chose.
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        return colour.indexed.idx;
    }
    VTermState *state = vterm_obtain_state(vt);
    VTermColor rgb = colour;
    vterm_state_convert_color_to_rgb(state, &rgb);
    // The smallest sum of squared channel differences wins, and a tie keeps the lower index. Pure
    // red (255, 0, 0) is 7225 from (0xAA, 0, 0) and 14450 from (0xFF, 0x55, 0x55), so it counts as
    // index 1.
    int best = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (int i = 0; i < 16; ++i) {
        const auto &p = DosPaletteInAnsiOrder[static_cast<std::size_t>(i)];
        auto d = [](int a, int b) { return static_cast<long>((a - b) * (a - b)); };
        long distance = d(rgb.rgb.red, p[0]) + d(rgb.rgb.green, p[1]) + d(rgb.rgb.blue, p[2]);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

// Unlike ansi_index(), this gives the index just as the program sent it, 16 to 255 included, and
// -1 for direct RGB as well as for the defaults.
int palette_index(const VTermColor &colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour) ||
        !VTERM_COLOR_IS_INDEXED(&colour)) {
        return -1;
    }
    return colour.indexed.idx;
}

// Packed as 0xRRGGBB, so black is 0 and stays distinct from the -1 for a colour that was not sent
// as RGB.
long direct_rgb(const VTermColor &colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour) ||
        !VTERM_COLOR_IS_RGB(&colour)) {
        return -1;
    }
    return static_cast<long>(colour.rgb.red) << 16 | static_cast<long>(colour.rgb.green) << 8 |
           colour.rgb.blue;
}

std::chrono::milliseconds remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at zero because the result can end up as the timeout of poll(), where a negative
    // number means to wait for ever.
    return std::max(left, 0ms);
}

} // namespace

int dos_from_ansi(int ansi) {
    return ansi >= 0 && ansi < 16 ? AnsiToDos[ansi] : -1;
}

// Built in layers, where a later one wins: the inherited environment, the removals, the fixed
// TERM, then launch.env. A name that is both in unset_env and in env is therefore set.
std::vector<std::string> environment_for(const Launch &launch) {
    std::map<std::string, std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string_view kv(*entry);
        auto eq = kv.find('=');
        if (eq != std::string_view::npos) {
            env.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
        }
    }
    // Curses programs believe these two over the window size of the pty, so values inherited from
    // the tester's shell would give the child a wrong screen size.
    env.erase("LINES");
    env.erase("COLUMNS");
    for (const auto &name : launch.unset_env) {
        env.erase(name);
    }
    // A launch that unsets TERM means to run without it, so the default must not bring it back.
    const bool term_unset = std::find(launch.unset_env.begin(), launch.unset_env.end(), "TERM") !=
                            launch.unset_env.end();
    if (!term_unset) {
        env["TERM"] = "xterm-256color";
    }
    for (const auto &[name, value] : launch.env) {
        env[name] = value;
    }
    std::vector<std::string> strings;
    for (const auto &[name, value] : env) {
        strings.push_back(name + "=" + value);
    }
    return strings;
}

ExecArguments::ExecArguments(const Launch &launch)
    : arg_strings_{launch.program}, env_strings_(environment_for(launch)) {
    arg_strings_.insert(arg_strings_.end(), launch.args.begin(), launch.args.end());
    // Pointers are taken only once the list of strings is complete: a later insertion could move
    // the strings and leave the pointers dangling. The null entries end the arrays, as execve()
    // requires.
    for (std::string &arg : arg_strings_)
        argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    for (std::string &entry : env_strings_)
        envp_.push_back(entry.data());
    envp_.push_back(nullptr);
}

struct VTermHooks {
    // Called when libvterm has bytes for the program: an encoded key press, or the answer to a
    // query the program sent.
    static void output(const char *bytes, std::size_t length, void *self) {
        static_cast<PtyHarness *>(self)->write_all(std::string_view(bytes, length));
    }

    static int termprop(VTermProp prop, VTermValue *value, void *self) {
        auto &h = *static_cast<PtyHarness *>(self);
        if (prop == VTERM_PROP_ALTSCREEN) {
            // feed() appends a byte to output_ before libvterm sees it, so the size here already
            // counts the last byte of the sequence that leaves the alternate screen. The mark thus
            // points just past that sequence, and a later exit moves it on.
            if (h.alt_screen_ && !value->boolean) {
                h.left_fullscreen_at_ = h.output_.size();
            }
            h.alt_screen_ = value->boolean != 0;
        } else if (prop == VTERM_PROP_CURSORVISIBLE) {
            h.cursor_visible_ = value->boolean != 0;
        }
        return 1;
    }

    static int damage(VTermRect rect, void *self) {
        auto &h = *static_cast<PtyHarness *>(self);
        // Watched rows count from 1 and the rectangle from 0 with its end row excluded: row 3 is
        // hit by a rectangle from 2 to 3. Only a flag is set here; feed() reads the row once the
        // byte has been handled.
        const int row = h.watched_row_ - 1;
        if (h.watched_row_ > 0 && rect.start_row <= row && row < rect.end_row) {
            h.watched_row_damaged_ = true;
        }
        return 1;
    }

    static const VTermScreenCallbacks screen_callbacks;
};

const VTermScreenCallbacks VTermHooks::screen_callbacks = [] {
    VTermScreenCallbacks table{};
    table.damage = &VTermHooks::damage;
    table.settermprop = &VTermHooks::termprop;
    return table;
}();

PtyHarness::PtyHarness(const Launch &launch) : rows_(launch.rows), cols_(launch.cols) {
    // Everything the child needs is built before the fork: after it only exec-safe calls run.
    const ExecArguments exec(launch);
    const std::string cwd = launch.cwd.string();

    vterm_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &VTermHooks::output, this);
    // Keeps libvterm from turning bold dark colours into bright ones, so that the cell reports the
    // colour as sent; cell() does the brightening itself for the DOS colours.
    vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 0);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &VTermHooks::screen_callbacks, this);
    vterm_screen_enable_altscreen(screen_, launch.alternate_screen ? 1 : 0);
    vterm_screen_reset(screen_, 1);

    // The size the program is told may differ from that of the emulated screen; without an
    // explicit one the two agree.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(launch.pty_rows > 0 ? launch.pty_rows : rows_);
    size.ws_col = static_cast<unsigned short>(launch.pty_cols > 0 ? launch.pty_cols : cols_);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        // The destructor does not run for a constructor that throws, so the terminal has to be
        // freed here.
        vterm_free(vterm_);
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        // A test runner may have ignored or blocked signals; the program should start clean.
        sigset_t none;
        // The signal mask and ignored signals survive execve(), so both have to be reset by hand.
        // SIGKILL and SIGSTOP are left out because their handling cannot be changed.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) {
                ::signal(sig, SIG_DFL);
            }
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            const char message[] = "pty_harness: cannot enter the working directory\r\n";
            (void)!write(STDOUT_FILENO, message, sizeof message - 1);
            // _exit() skips the exit handlers and buffered output copied from the parent by the
            // fork. The message goes to the pty, so it turns up in the recorded output.
            _exit(126);
        }
        // Returns only on failure, so what follows is the error path.
        execve(exec.program(), exec.argv(), exec.envp());
        const char message[] = "pty_harness: cannot start the program\r\n";
        (void)!write(STDOUT_FILENO, message, sizeof message - 1);
        _exit(127);
    }
    // Without this, a program started later would inherit the descriptor and hold this pty open
    // after the harness has closed it.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // pump() and write_all() rely on EAGAIN to tell that there is nothing to read or no room to
    // write; a blocking descriptor would hang them.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyHarness::~PtyHarness() {
    // Once the status has been collected the process id may belong to another process, so nothing
    // is killed then.
    if (!status_) {
        // The child leads its own session; the group kill also takes anything it started.
        kill(-pid_, SIGKILL);
        // The group kill misses a child that has not yet set up its own session, so the process is
        // also killed by its own id. The wait that follows leaves no zombie.
        kill(pid_, SIGKILL);
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) {
        close(master_);
    }
    vterm_free(vterm_);
}

void PtyHarness::write_all(std::string_view bytes) {
    const auto give_up = Clock::now() + DefaultTimeout; // a child that never reads again
    while (!bytes.empty() && master_ >= 0 && Clock::now() < give_up) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            // The pty may take only part of the bytes; the rest goes in the next round.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // The child is not reading its input yet; keep draining its output meanwhile so
            // that neither side blocks the other. An answer libvterm gives while it is being
            // fed must not feed it again, so that one only waits.
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 50);
            // feeding_ is set when this call came from inside feed(), by way of the output
            // callback.
            if (!feeding_) {
                char buffer[4096];
                ssize_t got = read(master_, buffer, sizeof buffer);
                if (got > 0) {
                    feed(std::string_view(buffer, static_cast<std::size_t>(got)));
                }
            }
        } else {
            return; // the child's side is gone
        }
    }
}

void PtyHarness::send(std::string_view bytes) {
    write_all(bytes);
}

void PtyHarness::press(Key key) {
    // libvterm produces the bytes, so they follow the modes the program has set.
    auto vkey = [&](VTermKey k, VTermModifier mod = VTERM_MOD_NONE) {
        // The encoded bytes come back through VTermHooks::output() during this call, so the key
        // has been written to the child when press() returns.
        vterm_keyboard_key(vterm_, k, mod);
    };
    auto unichar = [&](char c, VTermModifier mod = VTERM_MOD_NONE) {
        vterm_keyboard_unichar(vterm_, static_cast<std::uint32_t>(c), mod);
    };
    switch (key) {
    case Key::Esc:
        vkey(VTERM_KEY_ESCAPE);
        break;
    case Key::Enter:
        vkey(VTERM_KEY_ENTER);
        break;
    case Key::Tab:
        vkey(VTERM_KEY_TAB);
        break;
    case Key::Backspace:
        vkey(VTERM_KEY_BACKSPACE);
        break;
    case Key::Space:
        unichar(' ');
        break;
    case Key::CtrlC:
        // Arrives as byte 0x03, which the terminal turns into SIGINT only if the program has left
        // ISIG on; otherwise the program reads it as a key.
        unichar('c', VTERM_MOD_CTRL);
        break;
    case Key::AltH:
        unichar('h', VTERM_MOD_ALT);
        break;
    case Key::F1:
        vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
        break;
    case Key::F2:
        vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
        break;
    case Key::F3:
        vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)));
        break;
    case Key::F10:
        vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)));
        break;
    case Key::CtrlF1:
        vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), VTERM_MOD_CTRL);
        break;
    case Key::Home:
        vkey(VTERM_KEY_HOME);
        break;
    case Key::End:
        vkey(VTERM_KEY_END);
        break;
    case Key::Ins:
        vkey(VTERM_KEY_INS);
        break;
    case Key::Del:
        vkey(VTERM_KEY_DEL);
        break;
    case Key::PageUp:
        vkey(VTERM_KEY_PAGEUP);
        break;
    case Key::PageDown:
        vkey(VTERM_KEY_PAGEDOWN);
        break;
    case Key::Up:
        vkey(VTERM_KEY_UP);
        break;
    case Key::Down:
        vkey(VTERM_KEY_DOWN);
        break;
    case Key::Left:
        vkey(VTERM_KEY_LEFT);
        break;
    case Key::Right:
        vkey(VTERM_KEY_RIGHT);
        break;
    }
}

void PtyHarness::resize(int rows, int cols, int pty_rows, int pty_cols) {
    // What was drawn at the old size lands at the old size, and whole: a sequence cut in two
    // by the blanking below would show as text.
    const auto give_up = Clock::now() + 1s;
    // Ends at the first 50 ms that bring no output, or after the second allowed above if the
    // program never stops drawing. With nothing recorded yet there is nothing to wait for.
    for (std::size_t before = 0; before != output_.size() && Clock::now() < give_up;) {
        before = output_.size();
        pump(50ms);
    }
    rows_ = rows;
    cols_ = cols;
    // The emulated screen changes before the pty does, so that whatever the program draws in
    // answer to the size signal meets the new dimensions.
    vterm_set_size(vterm_, rows_, cols_);
    // Blank and home, fed to the screen only: the program's output record stays its own.
    const char blank[] = "\x1b[H\x1b[2J";
    // Goes round feed(), so output_ does not grow. Should this touch the watched row, the change
    // is noted at the next byte fed.
    vterm_input_write(vterm_, blank, sizeof blank - 1);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(pty_rows > 0 ? pty_rows : rows);
    size.ws_col = static_cast<unsigned short>(pty_cols > 0 ? pty_cols : cols);
    // On the controller side the kernel signals the pty's foreground process group.
    ioctl(master_, TIOCSWINSZ, &size);
}

void PtyHarness::signal(int sig) {
    // A reaped child's process id may have been given to another process, so the signal is dropped
    // then.
    if (!status_) {
        kill(pid_, sig);
    }
}

bool PtyHarness::line_editing() const {
    termios mode{};
    constexpr tcflag_t Editing = ICANON | ECHO | ISIG;
    // All three flags must be on: a program that has switched off just one of them, say ECHO,
    // already makes this false.
    return master_ >= 0 && tcgetattr(master_, &mode) == 0 && (mode.c_lflag & Editing) == Editing;
}

void PtyHarness::hang_up() {
    // Takes in what the child has already written, since closing the controller side throws away
    // the unread rest. The close then hangs up the child's terminal, and the -1 keeps later calls
    // off the closed descriptor.
    pump();
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
    eof_ = true;
}

void PtyHarness::feed(std::string_view bytes) {
    // Byte by byte, so that the moment the child leaves the alternate screen is known to the
    // byte; libvterm keeps a sequence that is split across writes.
    feeding_ = true;
    for (char byte : bytes) {
        // Must come before the byte goes to libvterm, because termprop() takes the size of output_
        // as the position just after it.
        output_ += byte;
        vterm_input_write(vterm_, &byte, 1);
        // Checked after each byte, so the history also holds the states in between: writing "ab"
        // on a blank watched row adds "a" and then "ab". Damage that leaves the text the same,
        // such as a change of colour, adds nothing.
        if (watched_row_damaged_) {
            watched_row_damaged_ = false;
            std::string now = row_text(watched_row_);
            if (row_history_.empty() || row_history_.back() != now) {
                row_history_.push_back(std::move(now));
            }
        }
    }
    feeding_ = false;
}

void PtyHarness::pump(std::chrono::milliseconds wait) {
    if (eof_) {
        // Nothing more can arrive; a caller waiting for the child still waits its while.
        if (master_ < 0) {
            std::this_thread::sleep_for(wait);
        }
        return;
    }
    pollfd p{master_, POLLIN, 0};
    // Waits only for the first output to arrive; the loop below then takes all that is there. A
    // hang-up wakes the poll too, and the read tells it from data.
    int ready = poll(&p, 1, static_cast<int>(wait.count()));
    if (ready <= 0) {
        return;
    }
    char buffer[8192];
    for (;;) {
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) {
            feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            return;
        } else {
            // EIO on Linux once every slave descriptor is closed and the buffer is empty.
            eof_ = true;
            return;
        }
    }
}

bool PtyHarness::wait_until(const std::function<bool(const PtyHarness &)> &holds,
                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pump();
        // Tested before the end of output and the deadline, so that a screen completed by the
        // child's last bytes still counts and even a zero timeout gets one look.
        if (holds(*this)) {
            return true;
        }
        if (eof_ || Clock::now() >= deadline) {
            return false;
        }
        // Sleeps at most 20 ms at a time but wakes as soon as output comes, so a condition that
        // does not depend on output is also tested regularly.
        pump(std::min(remaining(deadline), 20ms));
    }
}

bool PtyHarness::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
    return wait_until([text](const PtyHarness &h) { return h.screen_contains(text); }, timeout);
}

bool PtyHarness::try_reap() {
    // A child can be waited for only once, so the first answer is kept and given again.
    if (status_) {
        return true;
    }
    int raw = 0;
    pid_t got = waitpid(pid_, &raw, WNOHANG);
    // Covers both a child that is still running, where waitpid() gives 0, and an error.
    if (got != pid_) {
        return false;
    }
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    status_ = status;
    return true;
}

std::optional<ExitStatus> PtyHarness::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Keep reading while waiting: a child blocked on a full pty would never exit.
    while (!try_reap()) {
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        pump(std::min(remaining(deadline), 20ms));
    }
    // Whatever the child wrote before it ended is still in the pty; read it to the end, but do
    // not wait forever on a grandchild that keeps the slave open.
    auto quiet_since = Clock::now();
    // The pty closes only when its last user does. The wait therefore ends after 500 ms without
    // new output, and each arrival starts that time afresh.
    while (!eof_ && Clock::now() - quiet_since < 500ms) {
        const auto before = output_.size();
        pump(50ms);
        if (output_.size() != before) {
            quiet_since = Clock::now();
        }
    }
    return status_;
}

Cell PtyHarness::cell(int row, int col) const {
    Cell out;
    VTermScreenCell vc{};
    // A position off the screen gives an empty glyph, which sets it apart from a blank cell, whose
    // glyph is a space.
    if (row < 1 || row > rows_ || col < 1 || col > cols_ ||
        !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc)) {
        out.glyph = "";
        return out;
    }
    // Zero means that nothing is written in the cell. The all-ones value tested next is what
    // libvterm puts in the right half of a double-width character; it adds no text, so such a
    // character appears once.
    if (vc.chars[0] == 0) {
        out.glyph = " ";
    } else if (vc.chars[0] != std::numeric_limits<std::uint32_t>::max()) {
        // A cell can hold a base character followed by combining marks, so its glyph may be
        // several code points long.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
            append_utf8(out.glyph, vc.chars[i]);
        }
    }
    out.bold = vc.attrs.bold != 0;
    out.blink = vc.attrs.blink != 0;
    out.fg_ansi = ansi_index(vterm_, vc.fg);
    out.bg_ansi = ansi_index(vterm_, vc.bg);
    out.fg_index = palette_index(vc.fg);
    out.bg_index = palette_index(vc.bg);
    out.fg_rgb = direct_rgb(vc.fg);
    out.bg_rgb = direct_rgb(vc.bg);
    // Default colours count as light gray on black, 7 on 0. ANSI red, index 1, becomes 4, and bold
    // raises it to 12.
    int fg = out.fg_ansi < 0 ? 7 : dos_from_ansi(out.fg_ansi);
    int bg = out.bg_ansi < 0 ? 0 : dos_from_ansi(out.bg_ansi);
    // An 8-colour terminal shows the bright foregrounds as bold dark ones.
    if (out.bold && fg >= 0 && fg < 8) {
        fg += 8;
    }
    // Swapped last, so the brightness that bold gave the foreground moves to the background with
    // it. The ansi, index and rgb fields keep the colours as they were before the swap.
    if (vc.attrs.reverse) {
        std::swap(fg, bg);
    }
    out.fg = fg;
    out.bg = bg;
    return out;
}

// The length counts cells, not bytes. It reads on from the end of a row into the next: on 80
// columns, row 1 column 82 is row 2 column 2. Past the last row it returns what it has so far.
std::string PtyHarness::text(int row, int col, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i, ++col) {
        while (col > cols_) {
            col -= cols_;
            ++row;
        }
        if (row > rows_) {
            break;
        }
        out += cell(row, col).glyph;
    }
    return out;
}

std::string PtyHarness::row_text(int row) const {
    std::string out = text(row, 1, cols_);
    // For a blank row the search gives npos, and adding 1 wraps it to 0, so the whole string is
    // erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::string PtyHarness::screen_text() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        out += row_text(row);
        out += '\n';
    }
    return out;
}

// The rows are joined without a separator, so text that runs over the right edge is found too. The
// first match in reading order wins.
std::optional<Position> PtyHarness::find(std::string_view wanted) const {
    std::string flat;
    std::vector<Position> at; // the cell each byte of `flat` came from
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) {
            const std::string glyph = cell(row, col).glyph;
            flat += glyph;
            // One entry for each byte, since a glyph may take several. If a row starts with a
            // three-byte line character and then "File", the match is at byte 3 and at[3] gives
            // column 2.
            at.insert(at.end(), glyph.size(), Position{row, col});
        }
    }
    auto hit = flat.find(wanted);
    if (hit == std::string::npos) {
        return std::nullopt;
    }
    return at[hit];
}

Position PtyHarness::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    // libvterm counts from 0, while Position counts from 1 like the arguments of cell().
    return Position{pos.row + 1, pos.col + 1};
}

std::string PtyHarness::dump() const {
    std::string out = "screen (" + std::string(alt_screen_ ? "alternate" : "main") +
                      (status_ ? ", child ended" : ", child running") + "):\n";
    for (int row = 1; row <= rows_; ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row);
        out += label + row_text(row) + "\n";
    }
    return out;
}

void PtyHarness::watch_row(int row) {
    watched_row_ = row;
    watched_row_damaged_ = false;
    // The history starts with the text the row has now, so its first entry is the state before any
    // change. A row of 0 stops the watching, because damage() ignores it.
    row_history_ = {row_text(row)};
}

std::string PtyHarness::output_after_fullscreen() const {
    // Empty if the program has never left the alternate screen; otherwise all output since it last
    // did, escape sequences included.
    return left_fullscreen_at_ ? output_.substr(*left_fullscreen_at_) : std::string();
}

} // namespace e2e
