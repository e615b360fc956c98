#include "host/linux/host_environment.h"

#include "host/heap_arena.h"

#include <cstdlib>

namespace host {

std::size_t emulated_memory_bytes() {
    return memory_bytes_from(std::getenv("SONIKEYS_MEMORY"));
}

} // namespace host
