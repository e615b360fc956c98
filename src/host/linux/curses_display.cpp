#include "host/linux/curses_display.h"

#include "host/linux/cp437.h"
#include "host/linux/key_table.h"

#include <curses.h>
#include <unistd.h>

#include <cstdio>

namespace host {

namespace {

constexpr int EscapeDelayMs = 25;

// A terminfo string without its padding ($<5>), which only tputs understands.
std::string capability(const char *name) {
    const char *value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char *>(-1))
        return {};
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

ColourDepth set_up_colours() {
    if (!has_colors() || start_color() == ERR)
        return ColourDepth::Mono;
    ColourDepth depth = ColourDepth::Mono;
    if (COLORS >= 16 && COLOR_PAIRS >= pair_count(ColourDepth::Sixteen))
        depth = ColourDepth::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= pair_count(ColourDepth::Eight))
        depth = ColourDepth::Eight;
    if (depth == ColourDepth::Eight)
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int attr = 0; attr < 0x80 && depth != ColourDepth::Mono; ++attr) {
        const CellLook look = cell_look(static_cast<std::uint8_t>(attr), depth);
        if (look.pair != 0)
            init_pair(static_cast<short>(look.pair), static_cast<short>(look.foreground),
                      static_cast<short>(look.background));
    }
    return depth;
}

} // namespace

struct CursesDisplay::Curses {
    SCREEN *screen = nullptr;
    int output_fd = -1;
    FILE *out = nullptr;
    FILE *in = nullptr;
    std::unique_ptr<CursesKeyReader> keys;

    // The screen and its streams stay allocated once ended: ncurses 6.4's delscreen() drops
    // its tree of colour pairs without freeing it. There is one screen per run.
    ~Curses() {
        keys.reset();
        if (screen != nullptr) {
            endwin();
            return;
        }
        if (out != nullptr)
            std::fclose(out);
        if (in != nullptr)
            std::fclose(in);
    }
};

std::unique_ptr<CursesDisplay> CursesDisplay::open(int input_fd, int output_fd, bool utf8,
                                                   const std::string &entry) {
    auto curses = std::make_unique<Curses>();
    curses->out = fdopen(dup(output_fd), "w");
    curses->in = fdopen(dup(input_fd), "r");
    if (curses->out == nullptr || curses->in == nullptr)
        return nullptr;
    curses->output_fd = output_fd;
    curses->screen = newterm(entry.empty() ? nullptr : entry.c_str(), curses->out, curses->in);
    if (curses->screen == nullptr)
        return nullptr;
    set_term(curses->screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeDelayMs);
    const ColourDepth depth = set_up_colours();
    curses->keys = std::make_unique<CursesKeyReader>(utf8);
    return std::unique_ptr<CursesDisplay>(new CursesDisplay(std::move(curses), utf8, depth));
}

CursesDisplay::CursesDisplay(std::unique_ptr<Curses> curses, bool utf8, ColourDepth depth)
    : curses_(std::move(curses)), utf8_(utf8), depth_(depth) {}

CursesDisplay::~CursesDisplay() = default;

int CursesDisplay::rows() const {
    return getmaxy(stdscr);
}

int CursesDisplay::columns() const {
    return getmaxx(stdscr);
}

void CursesDisplay::resize(int rows, int columns) {
    resize_term(rows, columns);
    werase(stdscr);
    // After a resize the terminal's picture is whatever it reflowed; repaint it all.
    clearok(curscr, TRUE);
}

void CursesDisplay::request_size(int rows, int columns) {
    char request[32];
    const int length = std::snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows, columns);
    // Straight to the terminal: putp() would write to stdout, whatever ncurses writes to.
    [[maybe_unused]] const ssize_t written =
        ::write(curses_->output_fd, request, static_cast<std::size_t>(length));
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

std::string CursesDisplay::reset_sequence() const {
    return capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
}

std::string CursesDisplay::clear_sequence() const {
    return capability("sgr0") + capability("clear");
}

} // namespace host
