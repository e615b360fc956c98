// The program's main sequence and its exit procedure: command line, driver, sound buffer,
// first screen and starting bank, then the key loop, which never returns.
#pragma once

#include "base/system.h"

#include <cstddef>
#include <string>
#include <vector>

namespace control {

constexpr std::size_t LowBufferBytes = 10240;

// Runs the program; it ends only through sys.exit.halt(), which throws host::ProgramHalt.
[[noreturn]] void run_program(base::System &sys, const std::vector<std::string> &args);

// The exit procedure for this run. driver_initialised tells whether start-up got past the
// driver's initialisation, so that the driver is let go exactly when it was taken.
void CUSTOMEXIT(base::System &sys, bool driver_initialised);

// The low-buffer warning's text for a buffer of the given size.
std::string low_buffer_warning(std::int32_t buffer_bytes);

} // namespace control
