// The subcommands of voctool. Each takes the arguments after its name and returns the exit
// code; main finds them in its table by name.
#pragma once

#include <span>
#include <string_view>

namespace voctool {

enum ExitCode : int {
    Success = 0,
    BadFile = 1,  // a file that cannot be read, is not what it should be, or cannot be written
    BadUsage = 2, // wrong arguments
};

using Arguments = std::span<const std::string_view>;

int run_info(Arguments arguments);
int run_decode(Arguments arguments);
int run_encode(Arguments arguments);
int run_play(Arguments arguments);

// Writes "voctool: " and the message to stderr; returns code.
int fail(int code, std::string_view message);
void warn(std::string_view message);

} // namespace voctool
