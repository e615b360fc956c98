// The ten operations on the voice driver and the loading of its file. Each operation is one
// call of the driver's entry point; the results are turned into what the callers use.
#pragma once

#include "base/system.h"

#include <cstdint>

namespace voice {

void VOCLOADDRIVER(base::System &sys);
bool VOCINITDRIVER(base::System &sys);
void VOCPORT(DriverPort &driver, std::uint16_t W);
void VOCINT(DriverPort &driver, std::uint16_t W);
void VOCOUTPUT(base::System &sys);
void VOCSTOP(DriverPort &driver);
bool VOCPAUSE(DriverPort &driver);
bool VOCCONTINUE(DriverPort &driver);
bool VOCLOOP(DriverPort &driver, std::uint16_t W);
bool VOCFREEDRIVER(DriverPort &driver);

} // namespace voice
