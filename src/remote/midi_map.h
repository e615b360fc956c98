// What a MIDI message plays on the board: the defaults (notes 36-81 on the 46 slots, program
// changes 0-9 on F1-F10, All Sound Off on Space) and the bindings of SONIKEYS.MAP over them,
// one a line: `note 44 k`, `cc 80 BKSPC`, `pc 12 F3`, `channel 10`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

enum class MidiKind { NoteOn, NoteOff, Control, Program, Other };

struct MidiMessage {
    MidiKind kind = MidiKind::Other;
    int channel = 1; // 1-16
    int number = 0;  // note, controller or program
    int value = 0;   // velocity or controller value
};

// What a binding listens for.
enum class TriggerKind { Note, Control, Program };
struct Trigger {
    TriggerKind kind = TriggerKind::Note;
    int number = 0;
    bool operator==(const Trigger &) const = default;
};

struct MidiBinding {
    Trigger trigger;
    std::string key_name; // as in the file: "k", "BKSPC"
    std::vector<std::uint8_t> codes;
};

struct MidiMap {
    std::vector<MidiBinding> bindings;
    int channel = 0; // 0: any channel
};

// The trigger a message fires: a note-on of velocity above 0, a controller above 0 (its
// press, not its release), a program change. nullopt for everything else.
std::optional<Trigger> trigger_of(const MidiMessage &message);
// The key codes the message plays, the map's binding before the default; empty for none.
std::vector<std::uint8_t> keys_for_message(const MidiMessage &message, const MidiMap &map);

// Drops whole keys (a 0 and its scan code count as one) from the front until `keys` fits in
// `room`: of a flood, the last notes are the ones played, as the last key pressed is.
void keep_last_keys(std::vector<std::uint8_t> &keys, std::size_t room);

// "note 44", "cc 80", "pc 12": numbers, never note names.
std::string trigger_text(const Trigger &trigger);

struct MapLineError {
    int line = 0; // 1-based
    std::string text;
};
struct ParsedMap {
    MidiMap map;
    std::vector<MapLineError> errors; // lines that were not understood; they are kept on saving
};
// The file's text; CR LF or LF line ends, blank lines and lines from "#" on are comments.
ParsedMap parse_midi_map(std::string_view text);
// The file with the trigger's binding set to key_name: its line replaced in place, or added
// at the end, every other line kept as it was.
std::string set_binding_in_map(std::string_view text, const Trigger &trigger,
                               std::string_view key_name);

// An ALSA sequencer port as the auto-connect rule sees it.
struct PortFacts {
    std::string client_name;
    std::string port_name;
    bool readable = false;  // CAP_READ and CAP_SUBS_READ
    bool no_export = false; // CAP_NO_EXPORT
    bool kernel_client = false;
    bool has_card = false; // the client belongs to a sound card: USB and virtual devices
    bool ours = false;
};
// With no filter, every readable port of a kernel client with a card (so not System, nor
// Midi Through); with one, every readable port whose client or port name holds it, case
// ignored, software clients included.
bool connects_to_port(const PortFacts &port, std::string_view filter);

} // namespace remote
