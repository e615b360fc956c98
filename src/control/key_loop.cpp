#include "control/key_loop.h"

#include "banks/auto_bank.h"
#include "banks/bank_file.h"
#include "base/program_state.h"
#include "control/midi_learn.h"
#include "host/exit_chain.h"
#include "host/keyboard.h"
#include "macro/answer_key.h"
#include "macro/long_timer.h"
#include "macro/macro_book.h"
#include "macro/macro_file.h"
#include "macro/macro_player.h"
#include "macro/macro_recorder.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"
#include "voice/driver_port.h"
#include "voice/playback.h"
#include "voice/voice_driver.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace control {

namespace {

// The sound under way was ended by a device that failed and did not come back.
constexpr const char *DeviceFailedNotice = "The sound device failed: the sound was ended";

void switch_form(base::System &sys) {
    sys.console.WINDOW(1, 2, 80, 24);
    sys.console.TEXTBACKGROUND(screen::BLUE);
    sys.console.CLRSCR();
    sys.state.SCREEN = !sys.state.SCREEN;
    screen::LISTFILES(sys);
}

void pause_or_continue(base::System &sys) {
    base::ProgramState &st = sys.state;
    const std::string &name = st.FILENAME[base::CONVSN(st)].str();
    // The flag flips on every press, whatever the driver answered: that is what users know.
    if (st.PAUSE) {
        screen::MESSAGE(sys.console, screen::StatusLine, "Continuing sound [" + name + "]...",
                        false);
        voice::VOCCONTINUE(sys.driver);
        st.PAUSE = false;
    } else {
        screen::MESSAGE(sys.console, screen::StatusLine, "Paused sound [" + name + "]...", false);
        voice::VOCPAUSE(sys.driver);
        st.PAUSE = true;
    }
}

enum class KeySource { Pressed, Macro };

// A macro's keys take the road of a pressed key, but only pressed keys go into a recording.
void play_key(base::System &sys, std::uint8_t key, KeySource source) {
    base::ProgramState &st = sys.state;
    st.SOUNDNUMBER = key;
    st.status_notice = false; // the sound's own notice takes the status line
    voice::PLAYSOUND(sys, static_cast<std::uint8_t>(base::slot_for_key(key)));
    if (sys.macro_player.active())
        sys.macro_player.sound_started(macro::LONGTIMER(sys.clock));
    if (source == KeySource::Pressed && st.MACRORECORD)
        macro::record_macro_key(sys, key);
}

void escape(base::System &sys) {
    base::ProgramState &st = sys.state;
    if (st.MACRORECORD) {
        macro::end_recording(sys);
    } else if (sys.macro_player.active()) {
        // Ending a macro is never taken for quitting, even between two of its sounds.
        sys.macro_player.stop();
        if (st.VOCSTATUSWORD.load() != 0)
            voice::VOCSTOP(sys.driver);
    } else if (st.VOCSTATUSWORD.load() == 0) {
        // An F-key whose sequence came late over a slow link began with this ESC; it is
        // dropped with it rather than end the show.
        if (sys.console.escape_stands_alone())
            sys.exit.halt(0);
    } else {
        voice::VOCSTOP(sys.driver);
    }
}

// The buffer is known by its key alone: once the table changes, the key played last may
// name another file, so the buffer counts as holding no key's sound.
void forget_buffered_sound(base::ProgramState &st) {
    st.LASTSOUND = base::NoKey;
}

void change_bank(base::System &sys, std::uint8_t bank) {
    // A bank that is missing or cannot be read leaves the one in force; the bell tells the
    // user the key works. At start-up an unreadable bank still ends the board (CHANGEBANK).
    if (!banks::change_bank_if_readable(sys, bank)) {
        sys.console.ring_bell();
        return;
    }
    forget_buffered_sound(sys.state);
}

void record_macro(base::System &sys) {
    base::ProgramState &st = sys.state;
    macro::load_macros_if_unread(sys);
    // A recording under way is kept as ESC would keep it before the next one is asked for.
    if (st.MACRORECORD)
        macro::end_recording(sys);
    st.MACRORECORD = true;
    macro::RECORDMACRO(sys);
}

std::string macro_waits_notice(std::uint8_t number) {
    return "Macro " + std::to_string(number) +
           " waits for the sound: ENTER ends its round, then the macro starts";
}

void auto_define(base::System &sys) {
    banks::FINDFILES(sys);
    forget_buffered_sound(sys.state);
    screen::LISTFILES(sys);
}

void play_macro(base::System &sys) {
    macro::load_macros_if_unread(sys);
    const std::optional<std::uint8_t> number = macro::ask_macro_number(sys);
    if (!number)
        return;
    const macro::Macro &chosen = sys.macro_book.macro(*number);
    sys.macro_player.start(chosen, macro::LONGTIMER(sys.clock));
    if (chosen.steps.empty()) {
        sys.console.ring_bell();
        return;
    }
    // The prompt has been answered. A sound that repeats endlessly holds the macro back
    // until ENTER ends its round; the user is told, or the macro would seem dead.
    const bool held = sys.state.VOCSTATUSWORD.load() != 0 && sys.driver.in_endless_repeat();
    screen::MESSAGE(sys.console, screen::StatusLine, held ? macro_waits_notice(*number) : "",
                    false);
}

// A macro's clock stands still while a sound repeats endlessly, and runs on once that
// sound has ended (ENTER ends the repeat, and the sound then plays to its end).
void follow_repeats(base::System &sys, std::int32_t now_cs) {
    macro::MacroPlayer &player = sys.macro_player;
    const bool sounding = sys.state.VOCSTATUSWORD.load() != 0;
    if (player.state() == macro::PlayerState::Held) {
        if (!sounding)
            player.resume(now_cs);
    } else if (sounding && sys.driver.in_endless_repeat()) {
        player.hold(now_cs);
    }
}

// Plays the macro keys that are due. Returns how long the idle poll may wait for a key,
// nullopt for as long as it takes.
std::optional<int> serve_macro(base::System &sys) {
    base::ProgramState &st = sys.state;
    macro::MacroPlayer &player = sys.macro_player;
    if (!player.active())
        return std::nullopt;
    std::int32_t now_cs = macro::LONGTIMER(sys.clock);
    follow_repeats(sys, now_cs);
    const std::vector<std::uint8_t> due = player.take_due(now_cs);
    if (!due.empty()) {
        for (const std::uint8_t key : due)
            play_key(sys, key, KeySource::Macro);
        now_cs = macro::LONGTIMER(sys.clock); // loading a sound takes time
        follow_repeats(sys, now_cs);
    }
    const std::optional<std::int32_t> wait_cs = player.cs_until_next(now_cs);
    if (!wait_cs)
        return std::nullopt;
    const int wait_ms = static_cast<int>(*wait_cs) * 10;
    return st.VOCSTATUSWORD.load() != 0 ? std::min(wait_ms, RepeatCheckMs) : wait_ms;
}

void extended_key(base::System &sys) {
    base::ProgramState &st = sys.state;
    st.CH = sys.console.READKEY();
    switch (action_for_scan_code(st.CH)) {
    case ExtendedAction::Help:
        show_help_screen(sys);
        break;
    case ExtendedAction::AutoDefine:
        auto_define(sys);
        break;
    case ExtendedAction::ChangeBank:
        change_bank(sys, bank_for_scan_code(st.CH));
        break;
    case ExtendedAction::RecordMacro:
        record_macro(sys);
        break;
    case ExtendedAction::PlayMacro:
        play_macro(sys);
        break;
    case ExtendedAction::MidiLearn:
        learn_midi(sys);
        break;
    case ExtendedAction::None:
        break;
    }
}

struct HelpRow {
    std::string_view label;
    std::string_view description;
};

constexpr HelpRow HelpRows[] = {
    {"A-W",    "Plays appropriate sound file"               },
    {"a-w",    "Plays appropriate sound file"               },
    {"BKSPC",  "Pauses and continues sound file"            },
    {"",       ""                                           },
    {"F1-F10", "Switch to different sound bank"             },
    {"CTL-F1", "Auto define sound bank"                     },
    {"",       ""                                           },
    {"ENTER",  "Finishes current sound's \"round\" if it is"},
    {"",       "in a loop, then continues macro"            },
    {"",       ""                                           },
    {"HOME",   "Records a macro"                            },
    {"INS",    "Plays a macro"                              },
    {"",       ""                                           },
    {"ALT-H",  "This help screen"                           },
    {"",       ""                                           },
    {"ESC",    "Exits program"                              },
    {"",       ""                                           },
};

std::string help_row_text(const HelpRow &row) {
    if (row.label.empty() && row.description.empty())
        return {};
    std::string text(row.label);
    text.resize(14, ' ');
    return text + std::string(row.description);
}

} // namespace

KeyAction action_for_key(std::uint8_t ch) {
    switch (ch) {
    case ' ':
        return KeyAction::Stop;
    case 13:
        return KeyAction::EndLoop;
    case 9:
        return KeyAction::SwitchForm;
    case 8:
        return KeyAction::PauseContinue;
    case base::EscapeKey:
        return KeyAction::Escape;
    case 0:
        return KeyAction::Extended;
    case CtrlF:
        return KeyAction::AutoDefine;
    default:
        return base::slot_for_key(ch) != 0 ? KeyAction::PlaySlot : KeyAction::None;
    }
}

ExtendedAction action_for_scan_code(std::uint8_t scan) {
    switch (scan) {
    case ScanAltH:
        return ExtendedAction::Help;
    case ScanCtrlF1:
        return ExtendedAction::AutoDefine;
    case ScanHome:
        return ExtendedAction::RecordMacro;
    case ScanIns:
        return ExtendedAction::PlayMacro;
    case ScanAltM:
        return ExtendedAction::MidiLearn;
    default:
        return bank_for_scan_code(scan) != 0 ? ExtendedAction::ChangeBank : ExtendedAction::None;
    }
}

std::uint8_t bank_for_scan_code(std::uint8_t scan) {
    return scan >= ScanF1 && scan <= ScanF10 ? static_cast<std::uint8_t>(scan - ScanF1 + 1) : 0;
}

void idle_poll(base::System &sys) {
    // Waiting on the keyboard and the driver's wake-up replaces the old busy poll; what the
    // user sees is the same: the status line is blank whenever nothing plays.
    for (;;) {
        const std::optional<int> wait_ms = serve_macro(sys);
        voice::ring_if_stream_failed(sys);
        if (sys.state.VOCSTATUSWORD.load() == 0 && sys.driver.take_device_failure()) {
            sys.console.ring_bell();
            screen::MESSAGE(sys.console, screen::StatusLine, DeviceFailedNotice, false);
            sys.state.status_notice = true;
        }
        if (sys.state.VOCSTATUSWORD.load() == 0 && !sys.state.status_notice)
            screen::MESSAGE(sys.console, screen::StatusLine, "", false);
        if (sys.console.KEYPRESSED())
            return;
        if (wait_ms)
            sys.console.wait_for_event_for(*wait_ms);
        else
            sys.console.wait_for_event();
    }
}

void handle_key(base::System &sys) {
    base::ProgramState &st = sys.state;
    st.CH = sys.console.READKEY();
    st.status_notice = false;
    switch (action_for_key(st.CH)) {
    case KeyAction::Stop:
        voice::VOCSTOP(sys.driver);
        break;
    case KeyAction::EndLoop:
        if (st.VOCSTATUSWORD.load() != 0)
            voice::VOCLOOP(sys.driver, 0);
        break;
    case KeyAction::SwitchForm:
        switch_form(sys);
        break;
    case KeyAction::PauseContinue:
        pause_or_continue(sys);
        break;
    case KeyAction::PlaySlot:
        play_key(sys, st.CH, KeySource::Pressed);
        break;
    case KeyAction::Escape:
        escape(sys);
        break;
    case KeyAction::Extended:
        extended_key(sys);
        break;
    case KeyAction::AutoDefine:
        auto_define(sys);
        break;
    case KeyAction::None:
        break;
    }
    st.CH = base::NoKey;
}

void show_help_screen(base::System &sys) {
    screen::TextConsole &console = sys.console;
    console.WINDOW(1, 1, 80, 25);
    console.TEXTBACKGROUND(screen::BLACK);
    console.CLRSCR();
    console.TEXTCOLOR(screen::LIGHTCYAN);
    console.GOTOXY(10, 1);
    console.writeln("SONIKEYS.EXE  III");
    console.writeln();
    console.GOTOXY(30, 3);
    console.TEXTCOLOR(screen::YELLOW);
    console.write("***** ");
    console.TEXTCOLOR(screen::LIGHTBLUE);
    console.write("HELP SCREEN");
    console.TEXTCOLOR(screen::YELLOW);
    console.writeln(" *****");
    console.TEXTCOLOR(screen::LIGHTBLUE);
    console.writeln();

    console.WINDOW(18, 5, 80, 25);
    for (const HelpRow &row : HelpRows)
        console.writeln(help_row_text(row));

    console.WINDOW(1, 1, 80, 25);
    console.TEXTCOLOR(screen::YELLOW + screen::BLINK);
    console.GOTOXY(28, 25);
    console.write("[Press any key to continue]");

    base::ProgramState &st = sys.state;
    st.CH = macro::read_answer_key(sys);
    if (st.CH == 0)
        st.CH = console.READKEY();
    st.CH = base::NoKey;
    screen::LISTFILES(sys);
    screen::SHOWINFORMATION(sys.console);
}

void quit_unseen_board(base::System &sys) {
    if (sys.state.MACRORECORD)
        macro::end_recording(sys);
    sys.macro_player.stop();
    sys.exit.halt(0);
}

void KEYLOOP(base::System &sys) {
    for (;;) {
        idle_poll(sys);
        handle_key(sys);
    }
}

} // namespace control
