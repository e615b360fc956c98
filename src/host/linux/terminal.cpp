#include "host/linux/terminal.h"

#include "host/linux/board_frame.h"
#include "host/linux/curses_display.h"
#include "host/linux/final_content.h"
#include "host/linux/key_table.h"
#include "host/linux/signal_guard.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace host {

namespace {

// Rows of cells are compared as bytes.
static_assert(std::has_unique_object_representations_v<screen::Cell>);

constexpr std::string_view NoTerminalNote =
    "SONIKEYS: no terminal to draw on: keys are read from standard input, and the board ends "
    "with it once the sound is over (ssh -t gives it a terminal).\n";

} // namespace

Terminal::Terminal(const screen::TextConsole &console, int input_fd, int output_fd)
    : console_(console), input_fd_(input_fd), output_fd_(output_fd), print_fd_(output_fd),
      signals_(std::make_unique<SignalGuard>()), frame_(std::make_unique<BoardFrame>()) {}

Terminal::~Terminal() {
    if (!finished_)
        finish(true);
    if (wake_write_fd_ >= 0 && wake_write_fd_ != wake_fd_)
        ::close(wake_write_fd_);
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
    if (tty_fd_ >= 0)
        ::close(tty_fd_);
}

void Terminal::start() {
    if (started_)
        return;
    started_ = true;
    // Only the character type: ncursesw needs it, and numbers keep the C locale's form.
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Asked before anything is opened: a closed standard input's number would be handed to
    // the next descriptor, and its bytes taken for keys.
    const bool input_closed = fcntl(input_fd_, F_GETFD) == -1;
    open_wake();
    const bool redirected = isatty(input_fd_) == 0 || isatty(output_fd_) == 0;
    if (redirected)
        tty_fd_ = open_controlling_terminal();
    if (redirected && tty_fd_ < 0) {
        input_ended_ = input_closed;
        no_terminal_note_due_ = true;
        if (isatty(print_fd_) != 0)
            type_ = choose_terminal_type(terminal_environment(), print_fd_);
        return;
    }
    const int draw_fd = redirected ? tty_fd_ : output_fd_;
    type_ = choose_terminal_type(terminal_environment(), draw_fd);
    if (!type_.can_place_cursor) {
        // A run with both ends redirected reads its keys as it always has; one that wants
        // keys or the screen from this terminal is told it cannot have them.
        cannot_show_ = !(isatty(input_fd_) == 0 && isatty(output_fd_) == 0);
        input_ended_ = input_closed;
        return;
    }
    if (redirected) {
        input_fd_ = tty_fd_;
        output_fd_ = tty_fd_;
    }
    if (!open_display(input_fd_, output_fd_))
        return;
    const int rows = display_->rows();
    const int columns = display_->columns();
    // Asked once; a terminal larger in one direction is not made smaller. The size found is
    // asked for again at the end, as a program that changed the window should.
    if (rows < screen::Rows || columns < screen::Columns) {
        const int asked_rows = std::max(rows, screen::Rows);
        const int asked_columns = std::max(columns, screen::Columns);
        signals_->give_size_back_at_end(CursesDisplay::size_request(rows, columns), asked_rows,
                                        asked_columns);
        display_->request_size(asked_rows, asked_columns);
        found_columns_ = columns;
    }
}

bool Terminal::open_display(int input_fd, int output_fd) {
    if (!signals_->save_mode(input_fd))
        return false;
    signals_->install(input_fd, output_fd, wake_write_fd_);
    display_ = CursesDisplay::open(input_fd, output_fd, utf8_, {screen::Rows, screen::Columns},
                                   type_.entry);
    if (display_ == nullptr) {
        signals_->uninstall();
        return false;
    }
    // Without an alternate screen to leave, a signal would leave the board on show under
    // the shell's next words.
    std::string reset = display_->reset_sequence();
    if (!type_.alternate_screen)
        reset += display_->clear_sequence();
    signals_->arm(reset, display_->resume_sequence());
    drew_ = true;
    return true;
}

int Terminal::open_controlling_terminal() const {
    if (controlling_terminal_.empty())
        return -1;
    const int fd = ::open(controlling_terminal_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && isatty(fd) == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Terminal::finish(bool screen_was_cleared, const screen::TextConsole *for_shell) {
    if (finished_)
        return;
    finished_ = true;
    const bool was_full_screen = display_ != nullptr;
    if (was_full_screen) {
        // Where no alternate screen hides the board, the end clears it as the board's own
        // end did on DOS, whatever is printed after it.
        const std::string clear = type_.alternate_screen ? "" : display_->clear_sequence();
        signals_->disarm();
        display_.reset();
        size_given_back_ = signals_->give_size_back();
        signals_->uninstall();
        write_all(output_fd_, clear.data(), clear.size());
    }
    // The board's own end wrote a line end below its cleared screen; the shell's prompt
    // follows it there, as it did on DOS.
    if (screen_was_cleared && was_full_screen)
        write_all(output_fd_, "\n", 1);
    if (!screen_was_cleared) {
        const std::string text =
            final_content(for_shell != nullptr ? *for_shell : console_, print_style());
        write_all(print_fd_, text.data(), text.size());
    }
}

PrintStyle Terminal::print_style() const {
    PrintStyle style;
    style.utf8 = utf8_;
    if (isatty(print_fd_) == 0)
        return style;
    style.colours = type_.colours;
    winsize size{};
    // The terminal may not have taken the size given back yet when the text goes out.
    const bool eighty_wide = size_given_back_
                                 ? found_columns_ == screen::Columns
                                 : ioctl(print_fd_, TIOCGWINSZ, &size) == 0 &&
                                       size.ws_col == static_cast<unsigned short>(screen::Columns);
    style.full_row_ends_line = type_.wraps_at_last_column && eighty_wide;
    return style;
}

std::string Terminal::end_note() const {
    std::string note;
    if (drew_)
        note = type_.fallback_note;
    if (cannot_show_reported_)
        note += cannot_show_message(type_);
    return note;
}

void Terminal::stop_if_cannot_show() {
    if (!cannot_show_ || cannot_show_reported_)
        return;
    cannot_show_reported_ = true;
    if (cannot_show_handler_)
        cannot_show_handler_();
    input_ended_ = true;
}

void Terminal::set_idle_probe(std::function<bool()> nothing_playing) {
    nothing_playing_ = std::move(nothing_playing);
}

// What keys draw is written only once no key is waiting: on a slow link every key already
// typed is handled first, so keys pressed together cost one screen, not one each. What the
// board draws on its own (start-up, a sound that ended) is shown before the next key is taken.
bool Terminal::key_waiting() {
    stop_if_cannot_show();
    take_input();
    give_end_of_input_key();
    if (keys_.empty() || !key_taken_since_render_)
        render();
    return !keys_.empty();
}

std::uint8_t Terminal::read_key() {
    // A key already taken is handed over without asking the terminal again (each ask is a
    // system call or two); what arrived since is taken at the next check.
    if (keys_.empty()) {
        while (!key_waiting())
            wait_for_event();
    } else if (!key_taken_since_render_) {
        render();
    }
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    key_taken_since_render_ = true;
    return key;
}

void Terminal::wait_for_event() {
    wait_for_event_for(-1);
}

void Terminal::wait_for_event_for(int timeout_ms) {
    stop_if_cannot_show();
    // The loop has asked for keys just before it waits; ncurses keeps nothing back once it
    // has answered, and what arrived since ends the poll below at once.
    if (!input_taken_since_wait_)
        take_input();
    input_taken_since_wait_ = false;
    terminal_empty_at_wake_ = false;
    if (!keys_.empty() || idle_at_end_of_input() || (input_ended_ && !enter_given_at_end_))
        return;
    render();
    sources_.before_wait();
    constexpr std::size_t FirstSource = 2;
    poll_fds_.resize(FirstSource + sources_.size());
    poll_fds_[0] = {wake_fd_, POLLIN, 0};
    // A negative descriptor is skipped by poll(): an ended input is watched no more.
    poll_fds_[1] = {input_ended_ ? -1 : input_fd_, POLLIN, 0};
    for (std::size_t i = 0; i < sources_.size(); ++i)
        poll_fds_[FirstSource + i] = {sources_.descriptor(i), POLLIN, 0};
    const int ready = poll(poll_fds_.data(), poll_fds_.size(), timeout_ms);
    // Woken without a key (the sound ended, a macro's time came): the check that follows at
    // once needs no second ask. A key that comes after it ends the next wait at once.
    terminal_empty_at_wake_ = ready >= 0 && poll_fds_[1].revents == 0;
    if (ready <= 0)
        return;
    if (poll_fds_[0].revents != 0)
        clear_wake();
    // A terminal that hung up stays readable for ever and ncurses reads nothing from it.
    if (display_ != nullptr && (poll_fds_[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        SignalGuard::end_as_hang_up();
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (poll_fds_[FirstSource + i].revents != 0)
            sources_.collect(i, keys_);
}

void Terminal::add_key_source(KeySource &source) {
    sources_.add(source);
}

void Terminal::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_write_fd_, &one, sizeof one);
}

void Terminal::bell() {
    if (display_ != nullptr)
        display_->bell();
}

void Terminal::clear_wake() {
    // A pipe may hold many wake-ups; an eventfd answers the first read with all of them.
    std::uint64_t count = 0;
    while (wake_fd_ >= 0 && ::read(wake_fd_, &count, sizeof count) > 0) {
    }
}

// Without a wake-up the key loop would not see a sound end until the next key.
void Terminal::open_wake() {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wake_write_fd_ = wake_fd_;
    if (wake_fd_ >= 0)
        return;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("sonikeys: no wake-up for the key loop");
        return;
    }
    wake_fd_ = ends[0];
    wake_write_fd_ = ends[1];
}

bool Terminal::idle_at_end_of_input() const {
    return input_ended_ && (!nothing_playing_ || nothing_playing_());
}

// The input has ended: Enter once, so that an endless repeat ends as Enter would end it,
// then ESC once nothing plays.
void Terminal::give_end_of_input_key() {
    if (!input_ended_ || !keys_.empty())
        return;
    const bool idle = idle_at_end_of_input();
    if (!enter_given_at_end_) {
        enter_given_at_end_ = true;
        if (!idle) {
            keys_.push_back(13);
            return;
        }
    }
    if (idle)
        keys_.push_back(EscapeKey);
}

void Terminal::take_input() {
    // `ssh host sonikeys` without -t, a pipe, cron: whoever reads standard error learns why
    // nothing is drawn and where the keys come from, once the board first wants a key (not
    // for the help listing, nor for a start that fails).
    if (std::exchange(no_terminal_note_due_, false))
        write_all(STDERR_FILENO, NoTerminalNote.data(), NoTerminalNote.size());
    if (input_ended_)
        return;
    if (display_ == nullptr) {
        read_input_bytes();
        return;
    }
    input_taken_since_wait_ = true;
    if (suspend_waiting_) {
        if (!keys_.empty())
            return; // nothing past Ctrl-Z is read until the keys before it are handled
        suspend();
    }
    if (std::exchange(terminal_empty_at_wake_, false))
        return;
    const std::size_t before = keys_.size();
    if (display_->read_keys(keys_))
        repaint_all_ = true;
    take_resize();
    if (keys_.size() > before && board_unseen())
        drop_unseen_keys(before);
    if (display_->read_stopped_at_ctrl_z()) {
        suspend_waiting_ = true;
        if (keys_.empty())
            suspend();
    }
}

bool Terminal::board_unseen() const {
    return display_ != nullptr && display_->usable() &&
           board_form(display_->rows(), display_->columns()) == BoardForm::TooSmall;
}

// Keys typed under the notice that stands in for a board too large for the terminal would
// change a board no one sees; only ESC acts, and it quits, as the notice says.
void Terminal::drop_unseen_keys(std::size_t from) {
    bool escape = false;
    for (std::size_t i = from; i < keys_.size(); ++i) {
        if (keys_[i] == 0)
            ++i; // an extended key's scan code
        else if (keys_[i] == EscapeKey)
            escape = true;
    }
    keys_.resize(from);
    if (!escape)
        return;
    if (!unseen_escape_handler_) {
        keys_.push_back(EscapeKey);
        return;
    }
    const bool alone = escape_stands_alone();
    keys_.resize(from);
    if (alone)
        unseen_escape_handler_();
}

bool Terminal::escape_stands_alone() {
    if (display_ == nullptr)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(late_tail_window_ms(display_->escape_wait_ms()));
    for (;;) {
        if (display_->late_tail_dropped())
            return false;
        // A key that came after the ESC was typed after it.
        if (!keys_.empty())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fd{input_fd_, POLLIN, 0};
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0 ||
            (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return true;
        display_->read_keys(keys_);
    }
}

// Raw mode keeps Ctrl-Z from the terminal's own stop; the board stops as it would have. What
// was typed after it stays unread for the shell, which reads it while the board is stopped.
void Terminal::suspend() {
    suspend_waiting_ = false;
    signals_->suspend();
}

void Terminal::read_input_bytes() {
    pollfd fd{input_fd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0)
        return;
    if ((fd.revents & POLLNVAL) != 0) {
        input_ended_ = true;
        return;
    }
    std::array<unsigned char, 256> bytes{};
    const ssize_t got = ::read(input_fd_, bytes.data(), bytes.size());
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        input_ended_ = true;
        return;
    }
    for (ssize_t i = 0; i < got; ++i)
        keys_.push_back(
            bytes[static_cast<std::size_t>(i)] == '\n' ? 13 : bytes[static_cast<std::size_t>(i)]);
}

void Terminal::take_resize() {
    if (display_ == nullptr || !signals_->take_resize())
        return;
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        display_->resize(size.ws_row, size.ws_col);
    repaint_all_ = true;
    notice_shown_ = false;
}

void Terminal::render() {
    key_taken_since_render_ = false;
    if (display_ == nullptr)
        return;
    take_resize();
    if (!display_->usable())
        return;
    const int rows = display_->rows();
    const int columns = display_->columns();
    const BoardForm form = board_form(rows, columns);
    if (form == BoardForm::TooSmall) {
        if (notice_shown_ && rows == notice_rows_ && columns == notice_columns_)
            return;
        char notice[96];
        std::snprintf(notice, sizeof notice,
                      "SONIKEYS needs a terminal of %dx%d; this one is %dx%d. ESC quits.",
                      screen::Columns, screen::Rows - 1, columns, rows);
        display_->write_notice(notice);
        display_->show();
        notice_shown_ = true;
        notice_rows_ = rows;
        notice_columns_ = columns;
        repaint_all_ = true;
        return;
    }
    notice_shown_ = false;
    render_cells(form);
}

void Terminal::render_cells(BoardForm form) {
    if (!repaint_all_ && console_.version() == shown_version_)
        return;
    shown_version_ = console_.version();
    fill_board_frame(console_, form, *frame_);
    const BoardFrame &frame = *frame_;
    bool changed = repaint_all_;
    if (repaint_all_)
        display_->clear();
    for (int row = 0; row < frame.rows; ++row) {
        const auto cells = frame.row_cells(row);
        screen::Cell *const shown_row = &shown_[static_cast<std::size_t>(row * screen::Columns)];
        // Most renders change one row or none: whole rows are compared first.
        if (!repaint_all_ && std::memcmp(cells.data(), shown_row, cells.size_bytes()) == 0)
            continue;
        for (int column = 0; column < screen::Columns; ++column) {
            const screen::Cell &cell = cells[static_cast<std::size_t>(column)];
            screen::Cell &shown = shown_row[column];
            if (!repaint_all_ && cell == shown)
                continue;
            display_->put(row, column, cell.ch, cell.attr);
            shown = cell;
            changed = true;
        }
    }
    repaint_all_ = false;
    if (frame.cursor_column != shown_cursor_column_ || frame.cursor_row != shown_cursor_row_)
        changed = true;
    if (!changed)
        return;
    shown_cursor_column_ = frame.cursor_column;
    shown_cursor_row_ = frame.cursor_row;
    display_->place_cursor(shown_cursor_row_, shown_cursor_column_);
    display_->show();
}

} // namespace host
