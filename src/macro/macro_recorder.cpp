#include "macro/macro_recorder.h"

#include "macro/long_timer.h"
#include "screen/screen_layout.h"

namespace macro {

namespace {

constexpr std::uint8_t Escape = 27;

bool is_digit(std::uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

} // namespace

std::int32_t elapsed_cs(std::int32_t start_cs, std::int32_t now_cs) {
    const std::int32_t difference = (now_cs - start_cs) % CentisecondsPerDay;
    return difference < 0 ? difference + CentisecondsPerDay : difference;
}

void RECORDMACRO(control::System &sys) {
    control::ProgramState &st = sys.state;
    if (!st.MACRORECORD) {
        screen::MESSAGE(sys, screen::TitleLine, "", false);
        return;
    }
    st.MACROCOUNT = 1;
    screen::MESSAGE(sys, screen::StatusLine, MacroPrompt, false);
    std::uint8_t answer = 0;
    do {
        answer = sys.console.READKEY();
    } while (!is_digit(answer) && answer != Escape);
    if (answer == Escape) {
        st.MACRORECORD = false;
        return;
    }
    screen::MESSAGE(sys, screen::TitleLine, RecordingNotice, true);
    st.STARTTIMER = LONGTIMER(sys);
}

void record_macro_key(control::System &sys, std::uint8_t key) {
    control::ProgramState &st = sys.state;
    st.MACROFILE[st.MACROCOUNT] = key;
    st.MACROTIME[st.MACROCOUNT] = elapsed_cs(st.STARTTIMER, LONGTIMER(sys));
    ++st.MACROCOUNT;
    if (st.MACROCOUNT == MacroKeys + 1) {
        st.MACROTIME[FullLengthEntry] = elapsed_cs(st.STARTTIMER, LONGTIMER(sys));
        st.MACRORECORD = false;
        RECORDMACRO(sys);
    }
}

} // namespace macro
