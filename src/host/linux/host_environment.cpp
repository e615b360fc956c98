#include "host/linux/host_environment.h"

#include "host/heap_arena.h"

#include <cstdlib>

namespace host {

std::size_t emulated_memory_bytes() {
    return memory_bytes_from(std::getenv("SONIKEYS_MEMORY"));
}

TerminalEnvironment terminal_environment() {
    TerminalEnvironment env;
    if (const char *term = std::getenv("TERM"))
        env.term = term;
    env.inside_tmux = std::getenv("TMUX") != nullptr;
    env.inside_screen = std::getenv("STY") != nullptr;
    return env;
}

} // namespace host
