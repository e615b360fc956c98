/*
 * Runs a recording from the prompt to the saved macro, with the keys and times held in the program
 * state meanwhile. RECORDMACRO opens it, record_macro_key adds one key at a time, and
 * end_recording turns the arrays into a Macro, puts it in the book and writes the file. MACROCOUNT
 * is the next free entry, counted from 1, so during a recording it is one more than the number of
 * keys stored.
 */
#include "macro/macro_recorder.h"

#include "base/program_state.h"
#include "macro/answer_key.h"
#include "macro/long_timer.h"
#include "macro/macro_book.h"
#include "macro/macro_file.h"
#include "macro/macro_player.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"

#include <string>

namespace macro {

namespace {

bool is_digit(std::uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

// The keys of the recording that just ended, from MACROFILE and MACROTIME.
Macro recorded_macro(const base::ProgramState &st) {
    Macro macro;
    // Three keys leave MACROCOUNT at 4; a count of 0 must not wrap below zero.
    const std::size_t count = st.MACROCOUNT > 0 ? st.MACROCOUNT - 1u : 0u;
    for (std::size_t i = 1; i <= count && i <= MaxMacroSteps; ++i)
        macro.steps.push_back(MacroStep{st.MACROFILE[i], st.MACROTIME[i]});
    if (count == MaxMacroSteps)
        macro.length_cs = st.MACROTIME[FullLengthEntry];
    return macro;
}

std::string unsaved_notice(int digit) {
    return "Macro " + std::to_string(digit) + " could not be saved in " +
           std::string(MacroFileName) + ": it is kept until the board ends";
}

} // namespace

std::optional<std::uint8_t> ask_macro_number(base::System &sys) {
    screen::MESSAGE(sys.console, screen::StatusLine, MacroPrompt, false);
    std::uint8_t answer = 0;
    do {
        answer = read_answer_key(sys);
    } while (!is_digit(answer) && answer != base::EscapeKey);
    if (answer == base::EscapeKey)
        return std::nullopt;
    return static_cast<std::uint8_t>(answer - '0');
}

void RECORDMACRO(base::System &sys) {
    base::ProgramState &st = sys.state;
    if (!st.MACRORECORD) {
        screen::MESSAGE(sys.console, screen::TitleLine, "", false);
        return;
    }
    st.MACROCOUNT = 1;
    const std::optional<std::uint8_t> number = ask_macro_number(sys);
    if (!number) {
        st.MACRORECORD = false;
        return;
    }
    st.macro_number = *number;
    screen::MESSAGE(sys.console, screen::TitleLine, RecordingNotice, true);
    // Taken only after the answer, so that the time spent at the prompt is not part of the
    // recording.
    st.STARTTIMER = LONGTIMER(sys.clock);
}

void record_macro_key(base::System &sys, std::uint8_t key) {
    base::ProgramState &st = sys.state;
    st.MACROFILE[st.MACROCOUNT] = key;
    st.MACROTIME[st.MACROCOUNT] = elapsed_cs(st.STARTTIMER, LONGTIMER(sys.clock));
    ++st.MACROCOUNT;
    // The eighth key goes into entry 8 and lifts the count to 9.
    if (st.MACROCOUNT == MaxMacroSteps + 1) {
        st.MACROTIME[FullLengthEntry] = elapsed_cs(st.STARTTIMER, LONGTIMER(sys.clock));
        end_recording(sys);
    }
}

void end_recording(base::System &sys) {
    base::ProgramState &st = sys.state;
    // Cleared first, since RECORDMACRO would otherwise ask for a macro number instead of blanking
    // the title line.
    st.MACRORECORD = false;
    RECORDMACRO(sys);
    // HOME, a digit and ESC at once is a change of mind, not an empty macro.
    if (st.MACROCOUNT <= 1)
        return;
    // The book comes first: save_macro takes the macro from it, and it still has the macro when
    // the file cannot be written.
    sys.macro_book.set(st.macro_number, recorded_macro(st));
    if (!save_macro(sys, st.macro_number)) {
        sys.console.ring_bell();
        screen::MESSAGE(sys.console, screen::StatusLine, unsaved_notice(st.macro_number), false);
        st.status_notice = true;
    }
}

} // namespace macro
