// The macro recorder: a timed sequence of up to eight sound keys, opened and closed on the
// screen by RECORDMACRO, filled by the key loop one sound key at a time and kept, when it
// ends, as the macro whose digit was answered at the prompt.
#pragma once

#include "base/system.h"
#include "macro/day_time.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace macro {

constexpr std::string_view MacroPrompt = "Which macro?  [0-9]";
constexpr std::string_view RecordingNotice = "RECORDING MACRO ...";
constexpr std::size_t FullLengthEntry = 10; // MACROTIME entry holding a full recording's length

// Writes the macro prompt on the status line and reads keys until a digit or ESC; every
// other key is skipped. The digit's value, or nullopt for ESC.
std::optional<std::uint8_t> ask_macro_number(base::System &sys);

// With MACRORECORD true: asks for the macro and starts the recording (ESC gives up). With
// MACRORECORD false: blanks the title line, ending the recording's notice.
void RECORDMACRO(base::System &sys);

// Stores a sound key and its time in the recording; the eighth key ends it. The key loop
// calls this after PLAYSOUND while MACRORECORD is true.
void record_macro_key(base::System &sys, std::uint8_t key);

// Ends the recording under way and keeps the keys recorded so far as the chosen macro, in
// memory and in the macro file; a recording without keys keeps the macro as it was. When the
// file cannot take it, the bell rings and a notice on the status line says so, and the macro
// stays for the rest of the run.
void end_recording(base::System &sys);

} // namespace macro
