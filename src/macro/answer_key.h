// A key the board waits for while a question stands on the screen (the help screen, the
// macro prompt). A playing macro's clock stands still meanwhile, so that its keys keep their
// recorded gaps instead of all falling due while the board waits.
#pragma once

#include "base/system.h"

#include <cstdint>

namespace macro {

std::uint8_t read_answer_key(base::System &sys);

} // namespace macro
