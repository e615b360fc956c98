// The running board: wait for a key while keeping the status line tidy, then carry out the
// key's action. One table decides what a key means; the loop carries it out.
#pragma once

#include "base/system.h"

#include <cstdint>

namespace control {

enum class KeyAction {
    None,
    Stop,          // Space
    EndLoop,       // Enter
    SwitchForm,    // Tab
    PauseContinue, // Backspace
    PlaySlot,      // a-w, A-W
    Escape,        // ESC: stop recording, quit, or stop
    Extended,      // 0: a scan code follows
    AutoDefine,    // Ctrl-F: Ctrl-F1's action where a terminal sends nothing for Ctrl-F1
};

enum class ExtendedAction {
    None,
    Help,        // Alt-H
    AutoDefine,  // Ctrl-F1
    ChangeBank,  // F1-F10: banks 1-10
    RecordMacro, // Home
    PlayMacro,   // Ins
    MidiLearn,   // Alt-M
};

constexpr std::uint8_t CtrlF = 6;
constexpr std::uint8_t ScanAltH = 0x23;
constexpr std::uint8_t ScanCtrlF1 = 0x5E;
constexpr std::uint8_t ScanF1 = 0x3B;
constexpr std::uint8_t ScanF10 = 0x44;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanIns = 0x52;
constexpr std::uint8_t ScanAltM = 0x32;

// How often a playing macro looks whether a sound has entered an endless repeat, which the
// audio engine does not announce.
constexpr int RepeatCheckMs = 100;

KeyAction action_for_key(std::uint8_t ch);
ExtendedAction action_for_scan_code(std::uint8_t scan);
// The bank an F key loads (F1: 1 ... F10: 10), 0 for any other scan code.
std::uint8_t bank_for_scan_code(std::uint8_t scan);

// Plays the macro's due keys, blanks the status line while nothing plays and returns once
// a key is waiting.
void idle_poll(base::System &sys);
// Reads one key into CH and carries out its action; CH is reset to "no key" after.
void handle_key(base::System &sys);
void show_help_screen(base::System &sys);
// ESC under the notice of a terminal too small for the board: a recording is kept as ESC
// keeps it, and the board ends, whatever plays.
[[noreturn]] void quit_unseen_board(base::System &sys);
// Never returns: the program ends from inside, through the exit chain.
[[noreturn]] void KEYLOOP(base::System &sys);

} // namespace control
