// Everything a part of the program works on: the one program state and the stand-ins of
// the old platform. main builds one; tests build one from fakes. Only references are held,
// so the members are declared here and each user includes the headers of what it touches.
#pragma once

namespace host {
class Clock;
class ExitChain;
class FileSystem;
class HeapArena;
} // namespace host

namespace screen {
class TextConsole;
}

namespace voice {
class DriverPort;
}

namespace macro {
class MacroBook;
class MacroPlayer;
} // namespace macro

namespace remote {
class MidiPort;
}

namespace base {

struct ProgramState;

struct System {
    ProgramState &state;
    screen::TextConsole &console;
    host::HeapArena &heap;
    host::ExitChain &exit;
    host::FileSystem &files;
    host::Clock &clock;
    voice::DriverPort &driver;
    // The ten kept macros (the macro file's contents) and the one playing back: ours, not
    // the old program's, so they live beside its state rather than in it.
    macro::MacroBook &macro_book;
    macro::MacroPlayer &macro_player;
    // The MIDI input, for MIDI learn; null where the board has none at all (tests).
    remote::MidiPort *midi = nullptr;
};

} // namespace base
