/*
 * The source text goes into a file, tic compiles that, and the returned path is also the verdict:
 * an empty one means that the writing or tic failed.
 */
#include "support/test_terminfo.h"

#include <cstdlib>
#include <fstream>

namespace support {

// In sonikeys-direct a colour number below 8 gives the short SGR form; a larger one is split into
// its three bytes, so 0x0A141E becomes 10;20;30.
const std::string_view TestTerminfoSource =
    "sonikeys-256color|a 256-colour xterm of the tests,\n"
    "\tuse=xterm-256color,\n"
    "sonikeys-direct|the same with direct colour,\n"
    "\tRGB, colors#0x1000000, pairs#0x10000,\n"
    "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/"
    "%{255}%&%d;%p1%{255}%&%d%;m,\n"
    "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/"
    "%{255}%&%d;%p1%{255}%&%d%;m,\n"
    "\tuse=xterm-256color,\n"
    "sonikeys-lone-256color|a 256-colour xterm with no direct sibling,\n"
    "\tuse=xterm-256color,\n"
    "sonikeys-generic|a generic line,\n"
    "\tam, gn,\n"
    "\tcols#80,\n"
    "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n";

std::filesystem::path compile_terminfo(const std::filesystem::path &directory,
                                       std::string_view source) {
    const std::filesystem::path source_file = directory / "terminfo.src";
    const std::filesystem::path database = directory / "terminfo";
    {
        // The inner scope closes the stream, so the source is flushed before tic opens it.
        std::ofstream out(source_file, std::ios::binary);
        out << source;
        if (!out)
            return {};
    }
    // The system's descriptions that the sources use= come from the usual places, whatever
    // a TERMINFO of the caller says.
    const std::string command = "env -u TERMINFO -u TERMINFO_DIRS tic -x -o '" + database.string() +
                                "' '" + source_file.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? database : std::filesystem::path();
}

} // namespace support
