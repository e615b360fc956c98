// What `sonikeys --send`, `--status` and `--list` ask of a running board, and the exit codes
// of those commands.
#pragma once

#include <string>

namespace remote {

struct ClientCommand {
    enum class Kind { Send, Status, List } kind = Kind::Status;
    std::string keys; // --send: the key names, as given
    bool json = false;
    bool follow = false;
    std::string to; // --to: a pid or a directory; empty for the board started last
};

// The exit codes of the client commands.
constexpr int ClientDone = 0;
constexpr int ClientUsageError = 2;   // a bad option, an unknown key name
constexpr int ClientNoBoard = 3;      // no board runs (or none that --to names)
constexpr int ClientRefused = 4;      // the board refused the request, or did not answer
constexpr int ClientUnsafeFolder = 5; // the sockets' folder is not the user's own

} // namespace remote
