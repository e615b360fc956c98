// voctool: looks into, decodes, writes and plays Creative Voice Files.
#include "commands.h"

#include "base/printable_text.h"
#include "voice/voc_blocks.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One row of the table that both the usage text and the dispatch in main() go through, so a
// command cannot be run without being listed.
struct Subcommand {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    // Gets the arguments after the command's name; what it returns becomes the exit status.
    int (*run)(voctool::Arguments arguments);
};

// A new subcommand is one more row here and a run_ function in a file of its own.
constexpr std::array Subcommands = {
    Subcommand{"info",   "FILE",
               "list a voice file's header and every block; describe a sound of another format",                                                   voctool::run_info  },
    Subcommand{"decode", "FILE.VOC OUT.wav",                                                   "decode to 16-bit WAV as the player plays it",
               voctool::run_decode                                                                                                                                    },
    Subcommand{"encode", "IN OUT.voc [--codec u8|s16|adpcm4|adpcm3|adpcm2] [--time-constant]",
               "write any sound file libsndfile reads as a voice file (default codec u8)",                                                         voctool::run_encode},
    Subcommand{"play",   "FILE.VOC",                                                           "play through the board's audio output (AUDIODEV)",
               voctool::run_play                                                                                                                                      },
};

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake.
void print_usage(std::FILE *to) {
    std::fputs("usage: voctool COMMAND ARGUMENTS\n", to);
    // A string_view carries its length and need not end in a zero, hence %.*s, whose precision
    // must be an int.
    for (const Subcommand &command : Subcommands)
        std::fprintf(to, "  voctool %.*s %.*s\n      %.*s\n", static_cast<int>(command.name.size()),
                     command.name.data(), static_cast<int>(command.arguments.size()),
                     command.arguments.data(), static_cast<int>(command.summary.size()),
                     command.summary.data());
    std::fputs("'-' is standard input as a file read, standard output as a file written.\n"
               "Exit status: 0 done, 1 a file or the device failed, 2 wrong arguments.\n",
               to);
}

} // namespace

namespace voctool {

// Hands the code back so that a command can report and leave in one statement: return
// fail(BadFile, ...).
int fail(int code, std::string_view message) {
    std::fprintf(stderr, "voctool: %.*s\n", static_cast<int>(message.size()), message.data());
    return code;
}

// Unlike fail(), this gives no code: the command goes on and its exit status is unaffected.
void warn(std::string_view message) {
    std::fprintf(stderr, "voctool: warning: %.*s\n", static_cast<int>(message.size()),
                 message.data());
}

// For messages only: files are opened by the path itself, not by this text.
std::string shown(std::string_view path) {
    return path == "-" ? "standard input" : base::printable_text(path);
}

// Words each reason an output could not be opened; the result is BadFile in every case.
int refuse_output(voice::OutputError error, const std::string &out_path, const std::string &in_path,
                  const std::string &reason) {
    // shown() would call "-" standard input, which is wrong for an output.
    const std::string out = out_path == "-" ? "standard output" : shown(out_path);
    if (error == voice::OutputError::Terminal)
        return fail(BadFile, "standard output is a terminal: not written (redirect it to a "
                             "file or a pipe)");
    // With the same path given twice, one name is enough. When a.voc is read and ./a.voc is to be
    // written, the paths differ, so the next case names both.
    if (error == voice::OutputError::SameAsInput && out_path == in_path)
        return fail(BadFile, out + " is the file being read: nothing written");
    if (error == voice::OutputError::SameAsInput)
        return fail(BadFile, out + " is the same file as " + shown(in_path) +
                                 ", which is being read: nothing written");
    // The remaining errors end here; the parentheses are left out when there is no reason to put
    // in them.
    return fail(BadFile, "cannot write " + out + (reason.empty() ? "" : " (" + reason + ")"));
}

// Only the signature decides: an unknown version or a wrong check value still counts as a voice
// file, and info reports those itself.
bool starts_as_voice_file(std::span<const std::byte> bytes) {
    const std::optional<voice::VocHeader> header = voice::parse_header(bytes);
    return header && header->signature_ok;
}

} // namespace voctool

int main(int argc, char **argv) {
    // Leaves out the program's name. The views point into argv, which lasts as long as the
    // program.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // Naming no command is a usage error, while asking for help below is a success.
    if (arguments.empty()) {
        print_usage(stderr);
        return voctool::BadUsage;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        print_usage(stdout);
        return voctool::Success;
    }
    for (const Subcommand &command : Subcommands) {
        // Drops the command's name: "voctool info a.voc" hands run_info the single argument a.voc,
        // which is why it checks for a size of 1.
        if (command.name == arguments[0])
            return command.run(voctool::Arguments(arguments).subspan(1));
    }
    // The code fail() returns is not used here, because the usage text has to follow the message
    // before main() returns.
    voctool::fail(voctool::BadUsage, "unknown command '" + std::string(arguments[0]) + "'");
    print_usage(stderr);
    return voctool::BadUsage;
}
