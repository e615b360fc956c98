// The running board's control socket: `sonikeys --send`, `--status` and `--list` reach the
// board here. Its keys join the key loop's queue as a key source; one epoll descriptor stands
// for the listening socket and every peer, so the key loop still sleeps in one poll().
#pragma once

#include "host/key_source.h"
#include "remote/board_status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Peers served at once; the one idle longest makes room for a new one.
constexpr std::size_t MaxControlPeers = 64;

// This process as --list shows it: pid, start time and current directory.
remote::BoardStatus board_identity();

// Only the board's own user, and root, may drive it.
bool peer_allowed(std::uint32_t peer_uid, std::uint32_t own_uid);

class ControlServer final : public KeySource {
public:
    // The board's status, encoded for the wire, as it is now.
    using StatusSource = std::function<std::string()>;

    // Listens in `folder` (already checked); nullptr when no socket can be made there.
    static std::unique_ptr<ControlServer> open(const std::string &folder, StatusSource status);
    ~ControlServer() override;
    ControlServer(const ControlServer &) = delete;
    ControlServer &operator=(const ControlServer &) = delete;

    const std::string &socket_path() const { return path_; }

    int descriptor() const override { return epoll_fd_; }
    void take_keys(std::vector<std::uint8_t> &keys, std::size_t room) override;
    void before_wait() override;

private:
    struct Peer {
        int fd = -1;
        std::string input;
        bool follower = false;
        std::uint64_t last_active = 0;
        std::string followed_status; // the status a follower was sent last
    };

    ControlServer(int listen_fd, int epoll_fd, std::string path, StatusSource status);
    void accept_peers();
    void make_room();
    void serve(Peer &peer, std::vector<std::uint8_t> &keys, std::size_t &room);
    // False when the peer is done with: answered, or gone.
    bool answer(Peer &peer, std::string_view line, std::vector<std::uint8_t> &keys,
                std::size_t &room);
    bool send_all(int fd, std::string_view bytes);
    void drop(int fd);
    Peer *find(int fd);

    int listen_fd_;
    int epoll_fd_;
    std::string path_;
    StatusSource status_;
    std::vector<Peer> peers_;
    std::uint64_t activity_ = 0;
};

} // namespace host
