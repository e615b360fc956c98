/*
 * Lets other processes of the user send keys to the running board and read its status, without
 * blocking its key loop. open() clears dead sockets, binds one named after the pid and registers
 * it with epoll. take_keys() then accepts peers and serves their requests, while before_wait()
 * pushes changed statuses to followers. A peer is dropped after its answer unless it follows.
 * Peers live in one vector that drop() shifts, so a Peer pointer or reference must not be used
 * after a drop.
 */
#include "host/linux/control_server.h"

#include "host/linux/control_folder.h"
#include "remote/control_protocol.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>

namespace host {

namespace {

// Each wake-up takes this much at most, so a flood cannot hold the key loop: what is left
// keeps the descriptor readable for the next pass.
constexpr int EventsPerPass = 64;
constexpr int AcceptsPerPass = 64;
constexpr std::size_t ReadBytes = 4096;

// False when the path and its terminating zero do not fit; a shortened path would bind or probe a
// different file.
bool fill_address(const std::string &path, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket nobody listens on any more: its board was killed.
bool stale(const std::string &path) {
    sockaddr_un address{};
    if (!fill_address(path, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only ECONNREFUSED proves that the file is there with no listener behind it. Other failures,
    // such as a missing file or denied access, give false, so the callers do not unlink on a
    // doubt. errno is read before close() can change it.
    const bool refused =
        connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    close(fd);
    return refused;
}

// Returns a listening, non-blocking descriptor, or -1 with nothing left open.
int listen_at(const std::string &path) {
    sockaddr_un address{};
    if (!fill_address(path, address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A name in use is taken over only if its socket is stale: the file is unlinked and bind()
    // tried once more. When this fails the path is not unlinked, as it may belong to a living
    // board.
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        !(errno == EADDRINUSE && stale(path) && unlink(path.c_str()) == 0 &&
          bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)) {
        close(fd);
        return -1;
    }
    if (listen(fd, SOMAXCONN) != 0) {
        // Here bind() has succeeded, so the file is this process's own and must go along with the
        // descriptor.
        unlink(path.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

remote::BoardStatus board_identity() {
    remote::BoardStatus identity;
    identity.pid = getpid();
    // Wall-clock time in nanoseconds since 1970, comparable between processes; the client orders
    // the boards by it.
    identity.started_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    std::array<char, 4096> directory{};
    if (getcwd(directory.data(), directory.size()) != nullptr)
        identity.directory = directory.data();
    return identity;
}

bool peer_allowed(std::uint32_t peer_uid, std::uint32_t own_uid) {
    return peer_uid == own_uid || peer_uid == 0;
}

std::unique_ptr<ControlServer> ControlServer::open(const std::string &folder, StatusSource status) {
    // Sockets of killed boards go first, so that --list and the default board see only
    // living ones.
    for (const std::string &path : board_socket_paths(folder))
        if (stale(path))
            unlink(path.c_str());
    // For pid 1234 the names tried are 1234.sock, then 1234-1.sock up to 1234-7.sock.
    const std::string base = folder + "/" + std::to_string(getpid());
    int listen_fd = -1;
    std::string path;
    // A board of the same pid in another pid namespace may hold the plain name.
    for (int attempt = 0; attempt < 8 && listen_fd < 0; ++attempt) {
        path = base + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".sock";
        listen_fd = listen_at(path);
    }
    if (listen_fd < 0)
        return nullptr;
    const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listen_fd;
    // From here the socket file exists on disk, so a failure has to remove it as well as close
    // both descriptors.
    if (epoll_fd < 0 || epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listen_fd, &event) != 0) {
        if (epoll_fd >= 0)
            close(epoll_fd);
        unlink(path.c_str());
        close(listen_fd);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach. From here the object
    // owns both descriptors and the socket file.
    return std::unique_ptr<ControlServer>(
        new ControlServer(listen_fd, epoll_fd, std::move(path), std::move(status)));
}

ControlServer::ControlServer(int listen_fd, int epoll_fd, std::string path, StatusSource status)
    : listen_fd_(listen_fd), epoll_fd_(epoll_fd), path_(std::move(path)),
      status_(std::move(status)) {
    // make_room() runs before each peer is added, so the vector stays within this capacity and
    // does not reallocate.
    peers_.reserve(MaxControlPeers);
}

ControlServer::~ControlServer() {
    for (const Peer &peer : peers_)
        close(peer.fd);
    unlink(path_.c_str());
    close(listen_fd_);
    close(epoll_fd_);
}

// `room` is how many more keys the caller can take. It is a copy that all peers of this pass draw
// from: with room 10, a peer sending 6 keys leaves 4, and another sending 5 is then refused.
void ControlServer::take_keys(std::vector<std::uint8_t> &keys, std::size_t room) {
    std::array<epoll_event, EventsPerPass> events{};
    // A timeout of 0 only collects what is ready; the sleeping is done by the key loop on
    // descriptor(). An error gives -1 and the loop below does not run.
    const int count = epoll_wait(epoll_fd_, events.data(), EventsPerPass, 0);
    for (int i = 0; i < count; ++i) {
        // Events carry the descriptor rather than a Peer pointer, because an earlier event of the
        // same pass may have dropped that peer. find() then returns null and the event is skipped.
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == listen_fd_) {
            accept_peers();
        } else if (Peer *peer = find(fd)) {
            serve(*peer, keys, room);
        }
    }
}

// The status is built only when someone follows, and once for all followers. Each gets it only if
// it differs from the one it was sent last, so an unchanged board causes no traffic.
void ControlServer::before_wait() {
    if (std::none_of(peers_.begin(), peers_.end(), [](const Peer &p) { return p.follower; }))
        return;
    const std::string status = status_();
    const std::string line = remote::status_answer(status);
    // drop() erases from peers_, which would upset the loop over it, so failed followers are
    // collected first and dropped afterwards.
    std::vector<int> gone;
    for (Peer &peer : peers_) {
        if (!peer.follower || peer.followed_status == status)
            continue;
        peer.followed_status = status;
        if (!send_all(peer.fd, line))
            gone.push_back(peer.fd);
    }
    for (const int fd : gone)
        drop(fd);
}

void ControlServer::accept_peers() {
    for (int i = 0; i < AcceptsPerPass; ++i) {
        // The listening socket is non-blocking, so this fails once no connection is waiting, and
        // that ends the loop.
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred credentials{};
        socklen_t size = sizeof credentials;
        // The kernel supplies these credentials, not the peer. If they cannot be read, the
        // connection is refused too.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            !peer_allowed(credentials.uid, static_cast<std::uint32_t>(geteuid()))) {
            close(fd);
            continue;
        }
        make_room();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        Peer peer;
        peer.fd = fd;
        // A counter serves as the clock: the peer with the smallest number has been silent
        // longest, whatever happens to the system time.
        peer.last_active = ++activity_;
        peers_.push_back(std::move(peer));
    }
}

// A peer that connected and never wrote would hold its place for ever: with every place
// taken, the one idle longest goes, followers last.
void ControlServer::make_room() {
    if (peers_.size() < MaxControlPeers)
        return;
    // Any non-follower is preferred to a follower, and within the same kind the smaller
    // last_active. With a follower at 3 and others at 9 and 5, the choice moves from 3 to 9 to 5,
    // and the peer at 5 goes.
    auto oldest = peers_.end();
    for (auto it = peers_.begin(); it != peers_.end(); ++it)
        if (oldest == peers_.end() || (oldest->follower && !it->follower) ||
            (oldest->follower == it->follower && it->last_active < oldest->last_active))
            oldest = it;
    drop(oldest->fd);
}

// Reads once per event, at most ReadBytes, so one peer cannot hold the pass. Anything unread makes
// epoll report the descriptor again.
void ControlServer::serve(Peer &peer, std::vector<std::uint8_t> &keys, std::size_t &room) {
    const int fd = peer.fd;
    std::array<char, ReadBytes> bytes{};
    const ssize_t got = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    // Nothing to read after all, which is no reason to drop the peer.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        drop(fd);
        return;
    }
    peer.last_active = ++activity_;
    peer.input.append(bytes.data(), static_cast<std::size_t>(got));
    std::size_t line_end = 0;
    // A request may arrive in pieces, so only complete lines are answered and the rest waits in
    // `input`. Once answer() returns false the peer is dropped, along with any further lines it
    // sent.
    while ((line_end = peer.input.find('\n')) != std::string::npos) {
        const std::string line = peer.input.substr(0, line_end);
        peer.input.erase(0, line_end + 1);
        if (!answer(peer, line, keys, room)) {
            drop(fd);
            return;
        }
    }
    // What remains here has no line feed yet; without this limit a peer could make it grow for
    // ever.
    if (peer.input.size() > remote::MaxRequestBytes) {
        send_all(fd, remote::error_answer("request too long"));
        drop(fd);
    }
}

bool ControlServer::answer(Peer &peer, std::string_view line, std::vector<std::uint8_t> &keys,
                           std::size_t &room) {
    const remote::Request request = remote::parse_request(line);
    if (const auto *send = std::get_if<remote::SendRequest>(&request)) {
        // Keys are taken all or none, so a board never acts on half of a request. On refusal
        // neither `keys` nor `room` changes.
        if (send->codes.size() > room) {
            send_all(peer.fd, remote::error_answer("busy: the board has too many keys waiting"));
            return false;
        }
        keys.insert(keys.end(), send->codes.begin(), send->codes.end());
        room -= send->codes.size();
        send_all(peer.fd, remote::OkAnswer);
        return false;
    }
    if (std::holds_alternative<remote::StatusRequest>(request)) {
        send_all(peer.fd, remote::status_answer(status_()));
        return false;
    }
    if (std::holds_alternative<remote::FollowRequest>(request)) {
        peer.follower = true;
        // Remembering the status sent here keeps before_wait() from sending the same one again
        // straight away.
        peer.followed_status = status_();
        return send_all(peer.fd, remote::status_answer(peer.followed_status));
    }
    send_all(peer.fd, remote::error_answer(std::get<remote::BadRequest>(request).why));
    return false;
}

// Answers are short; a peer whose socket cannot take one whole is not reading and is dropped.
bool ControlServer::send_all(int fd, std::string_view bytes) {
    // MSG_DONTWAIT keeps a full socket from blocking the key loop. A partial send counts as
    // failure, since the rest is not kept for later.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(bytes.size());
}

// Erasing moves later peers down one place, so callers must not touch a Peer they held before this
// call.
void ControlServer::drop(int fd) {
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    peers_.erase(std::remove_if(peers_.begin(), peers_.end(),
                                [fd](const Peer &peer) { return peer.fd == fd; }),
                 peers_.end());
}

ControlServer::Peer *ControlServer::find(int fd) {
    for (Peer &peer : peers_)
        if (peer.fd == fd)
            return &peer;
    return nullptr;
}

} // namespace host
