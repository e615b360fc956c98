// The subcommands of voctool. Each takes the arguments after its name and returns the exit
// code; main finds them in its table by name.
#pragma once

#include "audio_files/output_file.h"

#include <cstddef>
#include <span>
#include <string>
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

// A name as it may be printed, so that escape sequences in it never reach the terminal; "-"
// is "standard input".
std::string shown(std::string_view path);
// The one line for an output that could not be made or written, with the system's reason
// where there is one; returns BadFile.
int refuse_output(voice::OutputError error, const std::string &out_path, const std::string &in_path,
                  const std::string &reason = "");
// The first bytes of a stream, which is read only as a voice file: the signature is all
// there is to go by before taking any more of it.
bool starts_as_voice_file(std::span<const std::byte> bytes);

} // namespace voctool
