// The macro recorder: a timed sequence of up to eight sound keys, opened and closed on the
// screen by RECORDMACRO and filled by the key loop one sound key at a time.
#pragma once

#include "control/system.h"

#include <cstdint>
#include <string_view>

namespace macro {

constexpr std::string_view MacroPrompt = "Which macro?  [0-9]";
constexpr std::string_view RecordingNotice = "RECORDING MACRO ...";
constexpr std::uint8_t MacroKeys = 8;
constexpr std::size_t FullLengthEntry = 10; // MACROTIME entry holding a full recording's length

// Time from start_cs to now_cs in hundredths, taken modulo one day so that a recording
// running past midnight keeps counting up.
std::int32_t elapsed_cs(std::int32_t start_cs, std::int32_t now_cs);

// With MACRORECORD true: asks for the macro and starts the recording (ESC gives up). With
// MACRORECORD false: blanks the title line, ending the recording's notice.
void RECORDMACRO(control::System &sys);

// Stores a sound key and its time in the recording; the eighth key ends it. The key loop
// calls this after PLAYSOUND while MACRORECORD is true.
void record_macro_key(control::System &sys, std::uint8_t key);

} // namespace macro
