/*
 * Plays raw MIDI byte streams into the key mapping and checks which keys come out. A helper feeds
 * the bytes singly to one parser, turns each finished event into a message and then into key
 * codes, and joins the codes into a string. One test runs a table of streams against the default
 * map, the other a map parsed from text.
 */
#include "host/linux/midi_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The keys that bytes off a MIDI cable play: through alsa-lib's own byte parser, which the
// kernel's raw MIDI ports feed the same way, and needs no sound device.
std::string keys_of_bytes(const std::vector<int> &bytes, const remote::MidiMap &map = {}) {
    snd_midi_event_t *parser = nullptr;
    EXPECT_EQ(snd_midi_event_new(64, &parser), 0);
    const std::unique_ptr<snd_midi_event_t, decltype(&snd_midi_event_free)> owned(
        parser, snd_midi_event_free);
    std::string keys;
    for (const int byte : bytes) {
        snd_seq_event_t event{};
        // The result is 1 only when this byte completes an event; until then the parser holds the
        // partial message, and it keeps the running status for later bytes.
        if (snd_midi_event_encode_byte(parser, byte, &event) != 1)
            continue;
        // A zero code becomes ^ because a real NUL would cut short the expected literals.
        for (const std::uint8_t code : remote::keys_for_message(host::midi_message_of(event), map))
            keys += code == 0 ? '^' : static_cast<char>(code);
    }
    return keys;
}

TEST(MidiEvent, BytesFromAControllerPlayExactlyTheirSlots) {
    struct Case {
        const char *what;
        std::vector<int> bytes;
        std::string keys; // ^ stands for the 0 before a scan code
    };
    // A note-on with velocity 0 is a release, so notes 36, 36, 37 play ab, not aab.
    const std::vector<Case> cases = {
        {"a note-on",                       {0x90, 36, 100},                       "a"  },
        {"any channel",                     {0x9F, 59, 1},                         "A"  },
        {"running status",                  {0x99, 36, 100, 37, 90, 81, 10},       "abW"},
        {"velocity 0 releases",             {0x90, 36, 100, 36, 0, 37, 64},        "ab" },
        {"note-off",                        {0x80, 36, 64},                        ""   },
        {"active sensing inside a message", {0x90, 0xFE, 36, 0xFE, 100},           "a"  },
        {"clock inside a message",          {0x90, 36, 0xF8, 100},                 "a"  },
        {"program change to F4",            {0xC0, 3},                             "^>" },
        {"all sound off",                   {0xB3, 120, 0},                        " "  },
        {"other controllers",               {0xB0, 7, 100, 64, 127, 123, 0},       ""   },
        {"sysex",                           {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},  ""   },
        {"pitch bend and aftertouch",       {0xE0, 0, 64, 0xD0, 90, 0xA0, 36, 90}, ""   },
        {"start, stop",                     {0xFA, 0xFC},                          ""   },
        {"a sysex then a note",             {0xF0, 1, 2, 0xF7, 0x90, 38, 1},       "c"  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys_of_bytes(c.bytes), c.keys);
    }
}

TEST(MidiEvent, TheMapsChannelAndBindingsApplyToWhatArrives) {
    // Status 0x99 is channel 10, so note 36 plays a; 0x90 is channel 1 and its note 37 is dropped.
    // Controller 80 gives a backspace at value 127 and nothing at 0.
    const remote::MidiMap map = remote::parse_midi_map("channel 10\ncc 80 BKSPC\n").map;
    EXPECT_EQ(keys_of_bytes({0x99, 36, 100, 0x90, 37, 100, 0xB9, 80, 127, 80, 0}, map), "a\b");
}

} // namespace
