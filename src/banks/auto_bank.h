// The auto-defined bank 0: the sound table filled from the *.VOC entries of the sound
// directory, in the order the search reports them.
#pragma once

#include "base/system.h"

#include <string_view>

namespace banks {

constexpr std::string_view AutoBankName = "Auto Defined";
constexpr std::string_view SoundFilePattern = "*.VOC";

// Fills the table with the matches smaller than the sound buffer (46 at most) and makes it
// bank 0. Draws nothing: the caller redraws the list.
void FINDFILES(base::System &sys);

} // namespace banks
