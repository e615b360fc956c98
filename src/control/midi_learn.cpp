/*
 * Binds a pad to a board key through two blocking waits, each prompted on the status line and each
 * ended by ESC. A pad hit reaches the first wait through the keyboard, as an extended key whose
 * scan code says that the port has a trigger to fetch. The binding goes to the map file and the
 * running port only once both answers are in; until then the map stays as it was.
 */
#include "control/midi_learn.h"

#include "base/program_state.h"
#include "macro/answer_key.h"
#include "remote/key_names.h"
#include "remote/midi_map_file.h"
#include "remote/midi_port.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"

#include <optional>
#include <string>

namespace control {

namespace {

void say(base::System &sys, const std::string &text) {
    screen::MESSAGE(sys.console, screen::StatusLine, text, false);
}

// The pad, or nullopt when ESC gave up. Other keys are passed over.
std::optional<remote::Trigger> wait_for_pad(base::System &sys, remote::MidiPort &midi) {
    for (;;) {
        const std::uint8_t key = macro::read_answer_key(sys);
        if (key == base::EscapeKey)
            return std::nullopt;
        if (key != 0)
            continue;
        // A zero key is followed by its scan code, which must be read here or the next round would
        // take it for a plain key.
        if (sys.console.READKEY() != remote::ScanMidiLearned)
            continue;
        if (const auto trigger = midi.take_learned())
            return trigger;
    }
}

// The name of the board key the pad is to play, or nullopt when ESC gave up.
std::optional<std::string> wait_for_board_key(base::System &sys) {
    for (;;) {
        const std::uint8_t key = macro::read_answer_key(sys);
        if (key == base::EscapeKey)
            return std::nullopt;
        const std::uint8_t scan = key == 0 ? sys.console.READKEY() : 0;
        // A key without a name is passed over and the wait goes on.
        if (auto name = remote::name_for_key(key, scan))
            return name;
    }
}

} // namespace

void learn_midi(base::System &sys) {
    base::ProgramState &st = sys.state;
    remote::MidiPort *midi = sys.midi;
    if (midi == nullptr || !midi->unavailable_reason().empty()) {
        say(sys, "No MIDI: " + (midi != nullptr ? midi->unavailable_reason()
                                                : std::string("this board has no MIDI input")));
        st.status_notice = true;
        return;
    }
    // While learning, pads play nothing: the first one hit is the one learnt.
    midi->set_learning(true);
    say(sys, std::string(MidiLearnPrompt));
    const std::optional<remote::Trigger> trigger = wait_for_pad(sys, *midi);
    std::optional<std::string> name;
    if (trigger) {
        say(sys, "MIDI learn: " + remote::trigger_text(*trigger) +
                     ": now the board key it plays (ESC cancels)");
        name = wait_for_board_key(sys);
    }
    // Reached after ESC as well, so learning ends however the waits did.
    midi->set_learning(false);
    say(sys, "");
    if (!trigger || !name)
        return;
    remote::MidiMap map = remote::load_midi_map(sys);
    const bool saved = remote::save_midi_binding(sys, *trigger, *name, map);
    // Done even when saving failed, so that the binding works until the board ends.
    midi->set_map(std::move(map));
    const std::string binding = remote::trigger_text(*trigger) + " plays " + *name;
    say(sys, saved ? "MIDI learn: " + binding + ", saved in " + std::string(remote::MidiMapFileName)
                   : "MIDI learn: " + binding + " until the board ends: " +
                         std::string(remote::MidiMapFileName) + " could not be written");
    // Keeps idle_poll from blanking the result; handle_key clears the flag at the next key.
    st.status_notice = true;
}

} // namespace control
