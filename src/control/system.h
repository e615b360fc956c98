// Everything a part of the program works on: the one program state and the stand-ins of
// the old platform. main builds one; tests build one from fakes.
#pragma once

#include "control/program_state.h"
#include "host/clock.h"
#include "host/exit_chain.h"
#include "host/file_system.h"
#include "host/heap_arena.h"
#include "screen/text_console.h"
#include "voice/driver_port.h"

namespace control {

struct System {
    ProgramState &state;
    screen::TextConsole &console;
    host::HeapArena &heap;
    host::ExitChain &exit;
    host::FileSystem &files;
    host::Clock &clock;
    voice::DriverPort &driver;
};

} // namespace control
