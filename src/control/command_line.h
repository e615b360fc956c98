// The command line, the board's only configuration: directories, the card's interrupt and
// address, the starting bank, and the help listing.
#pragma once

#include "base/system.h"
#include "remote/client_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace control {

// Appended to a directory that ends in neither "\" nor "/"; Linux paths take "/".
constexpr char DirectorySeparator = '/';

// A number as the old run time read it: optional sign, then decimal digits or "$" and hex
// digits, 32-bit. On success code is 0; otherwise the result is 0 and code the 1-based
// position of the first character that cannot be used (1 for an empty value).
std::int32_t parse_number(std::string_view value, std::int16_t &code);

// What CUSTOMEXIT writes below a run whose command line was not accepted.
inline constexpr std::string_view UseParameterHint = "Use the parameter ? for help.";

// The line a parameter error writes, when reading `args` stops at one.
std::optional<std::string> parameter_error_line(const std::vector<std::string> &args);

// A run that went on past a parameter error draws the board over its line, and the hint
// scrolls away in the status line. For the shell this writes on `record` what that run
// should leave: the line, an empty line and the hint. False, writing nothing, when there is
// no parameter error or its line still shows on `console`.
bool write_parameter_error_record(const std::vector<std::string> &args,
                                  const screen::TextConsole &console, screen::TextConsole &record);

// The commands that drive a running board from outside (`--send KEYS`, `--status` with
// `--json` or `--follow`, `--list`, each with `--to PID|DIR`) stand beside the DOS options.
struct ClientParse {
    bool is_client = false; // false: the arguments run a board
    remote::ClientCommand command;
    std::string error; // a usage error's one line, without "sonikeys: "
};
ClientParse parse_client_command(const std::vector<std::string> &args);

// Banner, defaults, then the arguments in order. Leaves STOPSCREEN and FULLSTOP telling how
// the reading ended: applied, help listing (FULLSTOP), or a parameter error (neither).
void CHECKPARAMETERS(base::System &sys, const std::vector<std::string> &args);

} // namespace control
