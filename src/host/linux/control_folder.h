// The folder where running boards keep their control sockets: `$XDG_RUNTIME_DIR/sonikeys/`,
// or `/tmp/sonikeys-<uid>` without that variable. Only a folder of the user's own, that no
// one else may enter, is used.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ControlFolder {
    std::string path;
    bool exists = false;
    std::string problem; // why the folder is refused; empty when it may be used
};

// Finds the folder, and makes it (mode 0700) when `create` is set and it is missing.
ControlFolder find_control_folder(bool create);

// The paths of the sockets in the folder, in no order.
std::vector<std::string> board_socket_paths(const std::string &folder);

} // namespace host
