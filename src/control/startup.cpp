/*
 * Brings the board up, hands control to the key loop and tidies up when the program ends.
 * run_program installs CUSTOMEXIT before it reads the arguments, so every later halt passes
 * through it; then come the driver, the sound buffer, the screen, the starting bank and the
 * macros. STOPSCREEN and FULLSTOP carry the outcome of the arguments to the later steps, and
 * STOPSCREEN also decides what the exit leaves on the screen.
 */
#include "control/startup.h"

#include "banks/bank_file.h"
#include "banks/sound_table.h"
#include "base/program_state.h"
#include "control/command_line.h"
#include "control/fatal_error.h"
#include "control/key_loop.h"
#include "host/exit_chain.h"
#include "host/heap_arena.h"
#include "macro/macro_file.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"
#include "voice/voice_driver.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace control {

namespace {

void take_sound_buffer(base::System &sys) {
    base::ProgramState &st = sys.state;
    // MAXSOUNDSIZE is a signed 32-bit number, so a larger block is cut to 2,147,483,647 before the
    // cast, which could otherwise turn it negative.
    const std::size_t largest = std::min<std::size_t>(sys.heap.largest_free_block(),
                                                      std::numeric_limits<std::int32_t>::max());
    st.MAXSOUNDSIZE = static_cast<std::int32_t>(largest);
    if (sys.heap.total_free() < static_cast<std::size_t>(st.MAXSOUNDSIZE))
        ERROR(sys, NoMemoryForSound);

    if (static_cast<std::size_t>(st.MAXSOUNDSIZE) < LowBufferBytes) {
        sys.console.writeln(low_buffer_warning(st.MAXSOUNDSIZE));
        // The key is left waiting: it becomes the first key the board handles.
        while (!sys.console.KEYPRESSED())
            sys.console.wait_for_event();
    }

    const auto bytes = static_cast<std::size_t>(st.MAXSOUNDSIZE);
    // The arena's blocks come zero-filled; writing the zeros again would take every page of
    // a large arena from the host although the board never loads more than 327,675 bytes.
    st.SOUND = sys.heap.allocate(bytes);
}

void draw_first_screen(base::System &sys) {
    sys.console.WINDOW(1, 2, 80, 25);
    sys.console.TEXTBACKGROUND(screen::BLUE);
    sys.console.TEXTCOLOR(screen::WHITE);
    sys.console.CLRSCR();
    screen::SHOWINFORMATION(sys.console);
    banks::empty_sound_table(sys.state);
    screen::MESSAGE(sys.console, screen::TitleLine, "", false);
    screen::MESSAGE(sys.console, screen::StatusLine, "", false);
}

// With LASTSOUND at NoKey the buffer counts as holding no key's sound. SCREEN is the form that Tab
// flips.
void set_key_loop_start_values(base::ProgramState &st) {
    st.CH = base::NoKey;
    st.MACRORECORD = false;
    st.PAUSE = false;
    st.LASTSOUND = base::NoKey;
    st.SOUNDNUMBER = 'a';
    st.SCREEN = true;
}

} // namespace

// Whole kilobytes, rounded down: 65,000 bytes are reported as 63K.
std::string low_buffer_warning(std::int32_t buffer_bytes) {
    return "WARNING!  The sound buffer is only " + std::to_string(buffer_bytes / 1024) +
           "K in size.";
}

void CUSTOMEXIT(base::System &sys, bool driver_initialised) {
    base::ProgramState &st = sys.state;
    screen::TextConsole &console = sys.console;
    // The full window is set first because the board's own window leaves out row 1, which CLRSCR
    // would then not reach.
    if (st.STOPSCREEN) {
        console.WINDOW(1, 1, 80, 25);
        console.TEXTBACKGROUND(screen::BLACK);
        console.TEXTCOLOR(screen::LIGHTCYAN);
        console.CLRSCR();
    }
    console.TEXTCOLOR(screen::WHITE);
    console.writeln();
    if (!st.STOPSCREEN)
        console.writeln(UseParameterHint);
    if (driver_initialised)
        voice::VOCFREEDRIVER(sys.driver);
    sys.exit.exit_proc = st.OLDEXITPROC;
}

void run_program(base::System &sys, const std::vector<std::string> &args) {
    base::ProgramState &st = sys.state;
    sys.console.CHECKBREAK = false;
    st.STOPSCREEN = true;
    st.FULLSTOP = false;
    sys.console.CLRSCR();

    // The exit procedure outlives this frame only while the program is ending from inside
    // it, which is the only way it ends.
    bool driver_initialised = false;
    // The earlier procedure is saved for CUSTOMEXIT to put back. The flag is captured by
    // reference, so the exit sees its value at that moment: a halt while the driver is still
    // loading finds it false and frees nothing.
    st.OLDEXITPROC = sys.exit.exit_proc;
    sys.exit.exit_proc = [&sys, &driver_initialised] { CUSTOMEXIT(sys, driver_initialised); };

    CHECKPARAMETERS(sys, args);
    // Only the help listing ends here. After a parameter error both flags are false, so the run
    // goes on and the hint appears at exit.
    if (st.FULLSTOP)
        sys.exit.halt(0);

    voice::VOCLOADDRIVER(sys);
    voice::VOCINITDRIVER(sys);
    driver_initialised = true;

    take_sound_buffer(sys);
    draw_first_screen(sys);
    set_key_loop_start_values(st);
    banks::CHANGEBANK(sys, st.SOUNDBANK);
    macro::load_macros_at_start(sys);
    KEYLOOP(sys);
}

} // namespace control
