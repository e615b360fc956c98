// `sonikeys --send`, `--status` and `--list`: finds the running boards through their control
// sockets and asks one of them, printing what it answers.
#pragma once

#include "remote/client_command.h"

#include <cstdio>

namespace host {

// Returns the command's exit code; errors go to `err` as one line.
int run_client(const remote::ClientCommand &command, std::FILE *out, std::FILE *err);

} // namespace host
