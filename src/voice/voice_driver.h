// The ten operations on the voice driver and the loading of its file. Each operation is one
// call of the driver's entry point; the results are turned into what the callers use.
#pragma once

#include "control/system.h"

#include <cstdint>

namespace voice {

void VOCLOADDRIVER(control::System &sys);
bool VOCINITDRIVER(control::System &sys);
void VOCPORT(control::System &sys, std::uint16_t W);
void VOCINT(control::System &sys, std::uint16_t W);
void VOCOUTPUT(control::System &sys);
void VOCSTOP(control::System &sys);
bool VOCPAUSE(control::System &sys);
bool VOCCONTINUE(control::System &sys);
bool VOCLOOP(control::System &sys, std::uint16_t W);
bool VOCFREEDRIVER(control::System &sys);

constexpr std::size_t VocHeaderBytes = 26;

} // namespace voice
