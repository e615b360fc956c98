// The fatal reports: a coloured explanation of why playing is impossible, then the end of
// the program with the report's code as exit code.
#pragma once

#include "base/system.h"

#include <cstdint>

namespace control {

constexpr std::uint16_t NoCard = 1000;
constexpr std::uint16_t WrongPort = 1001;
constexpr std::uint16_t WrongInterrupt = 1002;
constexpr std::uint16_t DriverFileMissing = 1003;
constexpr std::uint16_t CannotDeallocate = 1004;
constexpr std::uint16_t NoMemoryForDriver = 1005;
constexpr std::uint16_t NoMemoryForSound = 1006;

[[noreturn]] void ERROR(base::System &sys, std::uint16_t W);

} // namespace control
