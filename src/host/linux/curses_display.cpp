#include "host/linux/curses_display.h"

#include "host/linux/cp437.h"
#include "host/linux/key_table.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

namespace host {

namespace {

constexpr int FirstOwnKeyCode = 0x4000; // well above the codes ncurses hands out itself
// How long the end waits for the terminal's answers to the start's queries, where they have
// not come yet (a board that ends at once, a slow link), so that none lands in the shell.
constexpr int AnswerWaitMs = 300;
constexpr int CtrlZ = 0x1A;

// A terminfo string without its padding ($<5>), which only tputs understands.
std::string without_padding(const char *value) {
    std::string text;
    for (const char *at = value; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            while (*at != '\0' && *at != '>')
                ++at;
            if (*at == '\0')
                break;
            continue;
        }
        text.push_back(*at);
    }
    return text;
}

// The size ncurses is told the terminal has: the drawn area, and one row and one column more
// where the terminal has them. ncurses erases the rest of a row, or of the screen, up to the
// terminal's real edge; that margin, never drawn, ends each row and the screen in the
// terminal's own colours, so no erase carries the board's blue or brown beyond the board.
int curses_extent(int terminal, int drawn) {
    return std::clamp(terminal, 1, drawn + 1);
}

std::string capability(const char *name) {
    const char *value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char *>(-1))
        return {};
    return without_padding(value);
}

// A description of direct colour (COLORS of 2^24) names each colour by its red, green and blue;
// the board's terminal type chooses one only where the terminal says it takes true colour.
constexpr int DirectColours = 1 << 24;

ColourDepth depth_of_terminal() {
    if (COLORS >= DirectColours && COLOR_PAIRS >= pair_count(ColourDepth::TrueColour))
        return ColourDepth::TrueColour;
    if (COLORS >= 256 && COLOR_PAIRS >= pair_count(ColourDepth::Palette256))
        return ColourDepth::Palette256;
    if (COLORS >= 16 && COLOR_PAIRS >= pair_count(ColourDepth::Sixteen))
        return ColourDepth::Sixteen;
    if (COLORS >= 8 && COLOR_PAIRS >= pair_count(ColourDepth::Eight))
        return ColourDepth::Eight;
    return ColourDepth::Mono;
}

ColourDepth set_up_colours() {
    if (!has_colors() || start_color() == ERR)
        return ColourDepth::Mono;
    const ColourDepth depth = depth_of_terminal();
    if (depth == ColourDepth::Eight)
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int attr = 0; attr < 0x80 && depth != ColourDepth::Mono; ++attr) {
        const CellLook look = cell_look(static_cast<std::uint8_t>(attr), depth);
        if (look.pair != 0)
            init_extended_pair(look.pair, look.foreground, look.background);
    }
    return depth;
}

bool has_string(const char *value) {
    return value != nullptr && value != reinterpret_cast<const char *>(-1);
}

ShiftedFunctionKeys shifted_style_of_terminal() {
    const char *kf13 = tigetstr("kf13");
    return has_string(kf13) && std::strcmp(kf13, "\x1b[25~") == 0 ? ShiftedFunctionKeys::AsF11
                                                                  : ShiftedFunctionKeys::Xterm;
}

// The table with each terminfo key's string taken from the terminal's entry. A string the
// table has already keeps the table's meaning; a single byte stays that byte (see below).
std::vector<KeyBinding> bindings_for_terminal() {
    std::vector<KeyBinding> table = key_bindings(shifted_style_of_terminal());
    std::set<std::string> sequences;
    for (const KeyBinding &binding : table)
        if (!binding.sequence.empty())
            sequences.insert(binding.sequence);
    for (KeyBinding &binding : table) {
        if (binding.capability.empty())
            continue;
        const char *value = tigetstr(std::string(binding.capability).c_str());
        if (has_string(value) && value[0] == '\x1b' && value[1] != '\0' &&
            sequences.insert(value).second)
            binding.sequence = value;
    }
    return table;
}

// Sets a variable to a number for its life, 0 leaving it as it was; the process runs one
// thread while the terminal starts.
class ScopedVariable {
public:
    ScopedVariable(const char *name, int value) : name_(name) {
        if (value <= 0)
            return;
        const char *old = std::getenv(name);
        had_value_ = old != nullptr;
        if (had_value_)
            old_value_ = old;
        setenv(name, std::to_string(value).c_str(), 1);
        set_ = true;
    }
    ~ScopedVariable() {
        if (!set_)
            return;
        if (had_value_)
            setenv(name_, old_value_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name_;
    std::string old_value_;
    bool had_value_ = false;
    bool set_ = false;
};

bool over_ssh() {
    for (const char *name : {"SSH_CONNECTION", "SSH_TTY"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Keys from the current ncurses screen, read through stdscr in nodelay mode: every sequence
// of the table is registered with define_key, so ncurses hands each over as its own code.
class CursesKeyReader final : public KeyInput {
public:
    CursesKeyReader(Charset charset, int escape_delay_ms)
        : utf8_(charset.utf8), escape_delay_ms_(escape_delay_ms),
          decoder_(bindings_for_terminal(), FirstOwnKeyCode, charset) {
        // A key that terminfo gives as one control byte (the Linux console's ^Z, kbs) arrives
        // as that byte, as on DOS.
        for (char byte = 1; byte < 0x20; ++byte) {
            const char text[2] = {byte, '\0'};
            if (byte != '\x1b' && key_defined(text) > 0)
                define_key(text, 0);
        }
        if (key_defined("\x7f") > 0)
            define_key("\x7f", 0);
        const auto &bindings = decoder_.bindings();
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            if (bindings[i].sequence.empty())
                continue;
            define_key(bindings[i].sequence.c_str(), 0);
            define_key(bindings[i].sequence.c_str(), decoder_.own_code(i));
        }
    }

    // Takes every input ncurses has and appends the DOS bytes; true when ncurses reported a
    // resize among them.
    bool read_available(std::deque<std::uint8_t> &out) {
        resized_ = false;
        ctrl_z_ = false;
        decoder_.decode(*this, out);
        return resized_;
    }
    bool late_tail_dropped() const { return decoder_.late_tail_dropped(); }

    // Reads and drops keys until the terminal has answered the queries sent at the start,
    // for `timeout_ms` at most.
    void await_answers(int input_fd, int timeout_ms) {
        const auto deadline = now_ms() + timeout_ms;
        std::deque<std::uint8_t> dropped;
        while (!decoder_.device_attributes_seen()) {
            const auto left = deadline - now_ms();
            pollfd fd{input_fd, POLLIN, 0};
            if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0)
                return;
            decoder_.decode(*this, dropped);
            dropped.clear();
        }
    }
    int escape_wait_ms() const { return escape_delay_ms_; }

    TermInput next() override {
        if (ctrl_z_)
            return TermInput::none();
        TermInput input = read_one();
        while (input.kind == TermInput::Kind::KeyCode && input.value == KEY_RESIZE) {
            resized_ = true;
            input = read_one();
        }
        // ncurses reads a byte at a time, so the bytes after it stay with the terminal.
        if (input.kind == TermInput::Kind::Char && input.value == CtrlZ) {
            ctrl_z_ = true;
            return TermInput::none();
        }
        return input;
    }

    bool stopped_at_ctrl_z() const { return ctrl_z_; }

    TermInput next_within_delay() override {
        wtimeout(stdscr, escape_delay_ms_);
        const TermInput input = next();
        nodelay(stdscr, TRUE);
        return input;
    }

    std::int64_t now_ms() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    TermInput read_one() {
        if (utf8_) {
            wint_t ch = 0;
            const int kind = wget_wch(stdscr, &ch);
            if (kind == KEY_CODE_YES)
                return TermInput::key_code(static_cast<int>(ch));
            if (kind == OK)
                return TermInput::character(static_cast<int>(ch));
            return TermInput::none();
        }
        const int ch = wgetch(stdscr);
        if (ch == ERR)
            return TermInput::none();
        return ch >= KEY_MIN ? TermInput::key_code(ch) : TermInput::character(ch);
    }

    bool utf8_;
    int escape_delay_ms_;
    KeyDecoder decoder_;
    bool resized_ = false;
    bool ctrl_z_ = false;
};

// ncurses 6.4 flushes its output at every cursor move until its screen has once been ended
// and resumed: three or four writes a refresh, each waking the terminal's reader. That end and
// resumption are made here with ncurses' output sent nowhere (its mode changes then fail on a
// descriptor that is no terminal, and leave the terminal as it is), once what it had queued
// at the start has gone out. The terminal gets the bytes it got before, one write a refresh.
void leave_first_refresh_mode(int curses_fd) {
    delay_output(0); // flushes: the alternate screen, the scrolling region, attributes
    const int terminal = dup(curses_fd);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (terminal >= 0 && nowhere >= 0 && dup2(nowhere, curses_fd) == curses_fd) {
        endwin();
        doupdate();
        dup2(terminal, curses_fd);
    }
    if (terminal >= 0)
        ::close(terminal);
    if (nowhere >= 0)
        ::close(nowhere);
}

bool is_linux_console(const std::string &entry) {
    const char *type = entry.empty() ? std::getenv("TERM") : entry.c_str();
    return type != nullptr && std::strncmp(type, "linux", 5) == 0;
}

// Straight to the terminal, as ncurses has sent all it had queued. The Linux console sends
// Alt as ESC of its own and would take these private modes' s and r for a saved cursor and a
// scrolling region, and the version query's q for its keyboard lights.
void ask_for_alt_as_escape(int output_fd, bool linux_console) {
    std::string request;
    if (!linux_console)
        request = std::string(MetaSendsEscapeOn) + std::string(VersionQuery);
    request += AttributesQuery;
    [[maybe_unused]] const ssize_t written = ::write(output_fd, request.data(), request.size());
}

} // namespace

struct CursesDisplay::Curses {
    SCREEN *screen = nullptr;
    int output_fd = -1;
    FILE *out = nullptr;
    FILE *in = nullptr;
    std::unique_ptr<CursesKeyReader> keys;
    bool linux_console = false;
    // The mode that makes Alt come as ESC, given back at the end; empty where never asked.
    std::string_view meta_restore() const {
        return linux_console ? std::string_view() : MetaSendsEscapeRestore;
    }

    // The screen and its streams stay allocated once ended: ncurses 6.4's delscreen() drops
    // its tree of colour pairs without freeing it. There is one screen per run.
    ~Curses() {
        if (screen != nullptr && keys != nullptr) {
            keys->await_answers(fileno(in), AnswerWaitMs);
            keys.reset();
        }
        if (screen != nullptr) {
            endwin();
            std::fflush(out);
            [[maybe_unused]] const ssize_t written =
                ::write(output_fd, meta_restore().data(), meta_restore().size());
            return;
        }
        keys.reset();
        if (out != nullptr)
            std::fclose(out);
        if (in != nullptr)
            std::fclose(in);
    }
};

std::unique_ptr<CursesDisplay> CursesDisplay::open(int input_fd, int output_fd, bool utf8,
                                                   DrawnArea area, const std::string &entry) {
    auto curses = std::make_unique<Curses>();
    curses->out = fdopen(dup(output_fd), "w");
    curses->in = fdopen(dup(input_fd), "r");
    if (curses->out == nullptr || curses->in == nullptr)
        return nullptr;
    curses->output_fd = output_fd;
    winsize size{};
    const bool size_known =
        ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    {
        // ncurses would take the whole terminal's size and keep three pictures of it: 8 GB at
        // 10000x10000. LINES and COLUMNS, which it reads first, give it the drawn area at most.
        const ScopedVariable lines("LINES", size_known ? curses_extent(size.ws_row, area.rows) : 0);
        const ScopedVariable columns("COLUMNS",
                                     size_known ? curses_extent(size.ws_col, area.columns) : 0);
        curses->screen = newterm(entry.empty() ? nullptr : entry.c_str(), curses->out, curses->in);
    }
    if (curses->screen == nullptr)
        return nullptr;
    set_term(curses->screen);
    leave_first_refresh_mode(fileno(curses->out));
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // A refresh is drawn whole, keys pending or not: the board reads its keys itself, and
    // ncurses would otherwise poll the keyboard during every refresh.
    typeahead(-1);
    const int escape_delay = escape_delay_ms(std::getenv("ESCDELAY"), over_ssh());
    set_escdelay(escape_delay);
    const ColourDepth depth = set_up_colours();
    // Asked to, xterm and mlterm send Alt as an ESC prefix, and è is è. In a UTF-8 locale a
    // non-ASCII character is what it says; in an 8-bit one, a letter with bit 7 set stays Alt
    // until the terminal answers the version query.
    const Charset charset{utf8, !utf8};
    curses->keys = std::make_unique<CursesKeyReader>(charset, escape_delay);
    curses->linux_console = is_linux_console(entry);
    ask_for_alt_as_escape(curses->output_fd, curses->linux_console);
    auto display =
        std::unique_ptr<CursesDisplay>(new CursesDisplay(std::move(curses), utf8, depth, area));
    if (size_known)
        display->resize(size.ws_row, size.ws_col);
    else
        display->resize(getmaxy(stdscr), getmaxx(stdscr));
    return display;
}

CursesDisplay::CursesDisplay(std::unique_ptr<Curses> curses, bool utf8, ColourDepth depth,
                             DrawnArea area)
    : curses_(std::move(curses)), utf8_(utf8), depth_(depth), area_(area) {}

CursesDisplay::~CursesDisplay() = default;

bool CursesDisplay::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    // Beyond the drawn area and its margin ncurses knows nothing; its clear still blanks the
    // whole terminal.
    usable_ =
        resize_term(curses_extent(rows, area_.rows), curses_extent(columns, area_.columns)) == OK;
    if (!usable_)
        return false;
    // ncurses set the scrolling region to the size it started with and never sets it again;
    // left so, the shell would scroll within it once the board has ended. The whole terminal
    // is the region; the cursor it homes is placed anew by the repaint.
    const std::string region = capability("csr");
    if (!region.empty()) {
        std::fflush(curses_->out); // after what ncurses has sent so far
        const std::string whole = without_padding(tiparm(region.c_str(), 0, rows - 1));
        [[maybe_unused]] const ssize_t written =
            ::write(curses_->output_fd, whole.data(), whole.size());
    }
    werase(stdscr);
    // After a resize the terminal's picture is whatever it reflowed; repaint it all.
    clearok(curscr, TRUE);
    return true;
}

std::string CursesDisplay::size_request(int rows, int columns) {
    char request[32];
    const int length = std::snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows, columns);
    return std::string(request, static_cast<std::size_t>(std::max(length, 0)));
}

void CursesDisplay::request_size(int rows, int columns) {
    const std::string request = size_request(rows, columns);
    // Straight to the terminal: putp() would write to stdout, whatever ncurses writes to.
    [[maybe_unused]] const ssize_t written =
        ::write(curses_->output_fd, request.data(), request.size());
}

void CursesDisplay::clear() {
    werase(stdscr);
}

void CursesDisplay::put(int row, int column, std::uint8_t byte, std::uint8_t attr) {
    const CellLook look = cell_look(attr, depth_);
    attr_t attrs = A_NORMAL;
    if (look.bold)
        attrs |= A_BOLD;
    if (look.blink)
        attrs |= A_BLINK;
    if (look.reverse)
        attrs |= A_REVERSE;
    const wchar_t text[2] = {utf8_ ? static_cast<wchar_t>(cp437_glyph(byte))
                                   : static_cast<wchar_t>(ascii_stand_in(byte)),
                             L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, static_cast<short>(look.pair), nullptr);
    // The bottom-right cell is written although the cursor cannot move past it (ERR).
    mvwadd_wch(stdscr, row, column, &cell);
}

void CursesDisplay::write_notice(std::string_view text) {
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, text.data(), static_cast<int>(text.size()));
}

void CursesDisplay::place_cursor(int row, int column) {
    wmove(stdscr, row, column);
}

void CursesDisplay::show() {
    wrefresh(stdscr);
}

void CursesDisplay::bell() {
    beep();
}

bool CursesDisplay::read_keys(std::deque<std::uint8_t> &out) {
    return curses_->keys->read_available(out);
}

bool CursesDisplay::late_tail_dropped() const {
    return curses_->keys->late_tail_dropped();
}

int CursesDisplay::escape_wait_ms() const {
    return curses_->keys->escape_wait_ms();
}

bool CursesDisplay::read_stopped_at_ctrl_z() const {
    return curses_->keys->stopped_at_ctrl_z();
}

std::string CursesDisplay::reset_sequence() const {
    return capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup") +
           std::string(curses_->meta_restore());
}

std::string CursesDisplay::resume_sequence() const {
    return capability("smcup") + capability("smkx") +
           (curses_->linux_console ? std::string() : std::string(MetaSendsEscapeOn));
}

std::string CursesDisplay::clear_sequence() const {
    return capability("sgr0") + capability("clear");
}

} // namespace host
