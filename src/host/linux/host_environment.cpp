#include "host/linux/host_environment.h"

#include "host/heap_arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

std::optional<std::size_t> emulated_memory_bytes() {
    const char *setting = std::getenv("SONIKEYS_MEMORY");
    const std::optional<std::size_t> bytes = memory_bytes_from(setting);
    // A value that falls back to the default in silence leaves the user guessing which
    // memory the board has; better to refuse it before the screen is taken.
    if (!bytes)
        std::fprintf(stderr,
                     "SONIKEYS_MEMORY must be a number of bytes from 0 to %zu, not \"%s\".\n",
                     MaxMemoryBytes, setting);
    return bytes;
}

TerminalEnvironment terminal_environment() {
    TerminalEnvironment env;
    if (const char *term = std::getenv("TERM"))
        env.term = term;
    env.inside_tmux = std::getenv("TMUX") != nullptr;
    env.inside_screen = std::getenv("STY") != nullptr;
    if (const char *colour_term = std::getenv("COLORTERM"))
        env.true_colour =
            std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0;
    return env;
}

} // namespace host
