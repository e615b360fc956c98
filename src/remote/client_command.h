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

// The exit codes of the client commands: those of sysexits.h, apart from every code the
// board itself ends with.
constexpr int ClientDone = 0;
constexpr int ClientUsageError = 64; // a bad option, an unknown key name (EX_USAGE)
constexpr int ClientNoBoard = 75;    // no board runs, or none that --to names (EX_TEMPFAIL)
constexpr int ClientRefused = 76; // the board refused the request or did not answer (EX_PROTOCOL)
constexpr int ClientUnsafeFolder = 77; // the sockets' folder is not the user's own (EX_NOPERM)

} // namespace remote
