/*
 * Runs the client side of the control commands and turns the outcome into an exit code.
 * run_client() checks the key names first, then finds the control folder, asks each socket in it
 * for its status, and picks one board from those that answered. Each request goes over a
 * Connection of its own, closed when the exchange ends. Only follow() keeps its connection open,
 * printing a line for each status the board sends.
 */
#include "host/linux/control_client.h"

#include "host/linux/control_folder.h"
#include "remote/board_status.h"
#include "remote/control_protocol.h"
#include "remote/key_names.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
// A board answers from its key loop; one that is stopped (Ctrl-Z) or wedged does not, and a
// key binding must not hang on it.
constexpr std::chrono::milliseconds AnswerTimeout{3000};

// A board that answered the status request, with the socket path at which it can be asked again.
struct Board {
    std::string socket_path;
    remote::BoardStatus status;
};

// Owns one connected stream socket. A failed constructor leaves fd_ at -1 instead of throwing, so
// callers must check ok() before they send. Copying is deleted because two owners would close the
// same descriptor twice.
class Connection {
public:
    explicit Connection(const std::string &path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must fit with its terminating zero: where sun_path holds 108 bytes, 107
        // characters pass and 108 do not. A cut path would name another socket.
        if (path.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 &&
            connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0)
            close(fd_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    bool ok() const { return fd_ >= 0; }

    // Returns true only once the whole text has been handed to the socket. send() may take part of
    // it, so the loop drops what went and offers the rest.
    bool send_line(std::string_view line) {
        while (!line.empty()) {
            // Without MSG_NOSIGNAL, a board that closes its end early would kill this process with
            // SIGPIPE instead of giving an error to report.
            const ssize_t sent = send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            line.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // The next answer line without its line feed; nullopt at the end or past the deadline
    // (none: wait as long as it takes).
    std::optional<std::string> read_line(std::optional<Clock::time_point> deadline) {
        for (;;) {
            // One recv() may bring several lines or half of one. Lines already held are handed out
            // before the socket is waited on, otherwise a follower could sleep with an unread
            // status in input_.
            const std::size_t end = input_.find('\n');
            if (end != std::string::npos) {
                std::string line = input_.substr(0, end);
                input_.erase(0, end + 1);
                return line;
            }
            // To poll(), -1 means no time limit.
            int timeout_ms = -1;
            if (deadline) {
                // Worked out afresh on each round, so interruptions and partial lines cannot
                // stretch the total wait. Less than a whole millisecond left rounds down to 0 and
                // counts as expired.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0)
                    return std::nullopt;
                timeout_ms = static_cast<int>(left.count());
            }
            pollfd fd{fd_, POLLIN, 0};
            const int ready = poll(&fd, 1, timeout_ms);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char bytes[4096];
            const ssize_t got = recv(fd_, bytes, sizeof bytes, 0);
            if (got < 0 && errno == EINTR)
                continue;
            // The size limit stops a peer that never sends a line feed from growing input_ without
            // bound. It is tested before the append, so input_ may pass it by one read at most.
            if (got <= 0 || input_.size() > remote::MaxRequestBytes * 4)
                return std::nullopt;
            input_.append(bytes, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_ = -1;
    // Bytes received but not yet returned as a line; they carry over to the next read_line().
    std::string input_;
};

// One request, one answer, on a fresh connection. The deadline starts once the request is sent,
// and nullopt covers a failed connection, a failed send and a missing answer alike.
std::optional<remote::Answer> ask(const std::string &path, std::string_view request) {
    Connection connection(path);
    if (!connection.ok() || !connection.send_line(request))
        return std::nullopt;
    const auto line = connection.read_line(Clock::now() + AnswerTimeout);
    if (!line)
        return std::nullopt;
    return remote::parse_answer(*line);
}

// Boards are asked one after another, so each one that accepts but stays silent adds up to
// AnswerTimeout to the command. Those that do not answer with a readable status are left out.
std::vector<Board> running_boards(const std::string &folder) {
    std::vector<Board> boards;
    for (const std::string &path : board_socket_paths(folder)) {
        const auto answer = ask(path, remote::StatusRequestLine);
        if (!answer || answer->kind != remote::Answer::Kind::Status)
            continue;
        if (auto status = remote::decode_status(answer->text))
            boards.push_back(Board{path, std::move(*status)});
    }
    // Oldest first: choose_board() relies on this order to find the latest board at the back.
    std::sort(boards.begin(), boards.end(), [](const Board &a, const Board &b) {
        return a.status.started_ns < b.status.started_ns;
    });
    return boards;
}

// Resolves symbolic links and relative parts, so that --to can name a directory by any route and
// still equal the path a board reports. A path that cannot be resolved is compared as given.
std::string real_directory(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// --to PID or --to DIR; without it the board started last.
const Board *choose_board(const std::vector<Board> &boards, const std::string &to) {
    if (boards.empty())
        return nullptr;
    if (to.empty())
        return &boards.back();
    // Digits alone mean a pid, so a directory named 123 has to be given as ./123. The pid is
    // compared as text, so 0123 does not match 123.
    const bool is_pid =
        std::all_of(to.begin(), to.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::string directory = is_pid ? "" : real_directory(to);
    // Walks from the newest board back: of several boards in one directory, the one started last
    // is chosen. The pointer returned points into `boards` and lives no longer than it.
    for (auto it = boards.rbegin(); it != boards.rend(); ++it)
        if (is_pid ? std::to_string(it->status.pid) == to : it->status.directory == directory)
            return &*it;
    return nullptr;
}

void print_status(std::FILE *out, const remote::BoardStatus &status, bool json) {
    const std::string line = json ? remote::status_json(status) : remote::status_line(status);
    std::fprintf(out, "%s\n", line.c_str());
    // Output to a pipe is buffered in blocks; without the flush a reader of --follow would not see
    // a change until the buffer filled.
    std::fflush(out);
}

int follow(const Board &board, bool json, std::FILE *out, std::FILE *err) {
    Connection connection(board.socket_path);
    if (!connection.ok() || !connection.send_line(remote::FollowRequestLine)) {
        std::fprintf(err, "sonikeys: the board (pid %lld) did not answer\n",
                     static_cast<long long>(board.status.pid));
        return remote::ClientRefused;
    }
    // Lines come at every change; the end of the board ends the command.
    while (const auto line = connection.read_line(std::nullopt)) {
        const remote::Answer answer = remote::parse_answer(*line);
        // An answer of another kind, or a status that cannot be decoded, ends the loop just as the
        // end of the connection does, and the command still returns ClientDone.
        const auto status = answer.kind == remote::Answer::Kind::Status
                                ? remote::decode_status(answer.text)
                                : std::nullopt;
        if (!status)
            break;
        print_status(out, *status, json);
    }
    return remote::ClientDone;
}

} // namespace

int run_client(const remote::ClientCommand &command, std::FILE *out, std::FILE *err) {
    using Kind = remote::ClientCommand::Kind;
    if (command.kind == Kind::Send) {
        // Parsed here only to report mistakes before any board is contacted; the request further
        // down is built from the names as they were typed.
        const remote::ParsedKeys keys = remote::parse_key_names(command.keys);
        if (!keys.unknown.empty()) {
            std::fprintf(err, "sonikeys: unknown key name \"%s\" (keys: %.*s)\n",
                         keys.unknown.c_str(), static_cast<int>(remote::KeyNameList.size()),
                         remote::KeyNameList.data());
            return remote::ClientUsageError;
        }
        if (keys.codes.empty()) {
            std::fprintf(err, "sonikeys: --send needs at least one key name\n");
            return remote::ClientUsageError;
        }
    }
    // The client never makes the folder. A missing one has no `problem` and simply leads to an
    // empty list of boards.
    const ControlFolder folder = find_control_folder(false);
    if (!folder.problem.empty()) {
        std::fprintf(err, "sonikeys: %s: refusing to use it\n", folder.problem.c_str());
        return remote::ClientUnsafeFolder;
    }
    const std::vector<Board> boards =
        folder.exists ? running_boards(folder.path) : std::vector<Board>{};
    // No boards is no error here: --list then prints nothing and returns ClientDone.
    if (command.kind == Kind::List) {
        for (const Board &board : boards)
            std::fprintf(out, "%s\n", remote::list_row(board.status).c_str());
        return remote::ClientDone;
    }
    const Board *board = choose_board(boards, command.to);
    if (board == nullptr) {
        if (command.to.empty())
            std::fprintf(err, "sonikeys: no board is running\n");
        else
            std::fprintf(err, "sonikeys: no board is running as %s\n", command.to.c_str());
        return remote::ClientNoBoard;
    }
    if (command.kind == Kind::Status) {
        if (command.follow)
            return follow(*board, command.json, out, err);
        print_status(out, board->status, command.json);
        return remote::ClientDone;
    }
    const auto answer = ask(board->socket_path, remote::send_request(command.keys));
    if (!answer) {
        std::fprintf(err, "sonikeys: the board (pid %lld) did not answer\n",
                     static_cast<long long>(board->status.pid));
        return remote::ClientRefused;
    }
    if (answer->kind != remote::Answer::Kind::Ok) {
        std::fprintf(err, "sonikeys: the board refused the keys: %s\n",
                     answer->kind == remote::Answer::Kind::Error ? answer->text.c_str()
                                                                 : "garbled answer");
        return remote::ClientRefused;
    }
    return remote::ClientDone;
}

} // namespace host
