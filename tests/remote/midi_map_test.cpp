/*
 * Pins the rules that turn MIDI input into board keys, with no sequencer involved. Map text is
 * parsed into bindings and a channel filter, and keys_for_message applies that map, or the default
 * layout, to one message. keep_last_keys then cuts a backlog of key codes to the room there is.
 * The remaining tests cover the way a new binding is written back into the map text and the choice
 * of ports to connect. Most tests are tables in which each row stands alone.
 */
#include "remote/midi_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using remote::MidiKind;
using Codes = std::vector<std::uint8_t>;

// For maps that are meant to be valid; a typo in a test's map fails here, with the text shown. The
// check is an EXPECT because gtest's fatal assertions can only be used in functions that return
// void.
remote::MidiMap map_of(const std::string &text) {
    const remote::ParsedMap parsed = remote::parse_midi_map(text);
    EXPECT_TRUE(parsed.errors.empty()) << text;
    return parsed.map;
}

TEST(MidiMap, EachMessagePlaysItsKeyOrNothing) {
    struct Case {
        const char *what;
        remote::MidiMessage message;
        const char *map;
        Codes keys;
    };
    // A message is its kind, channel, number and value. By default notes 36 to 58 are a to w and
    // 59 to 81 are A to W, so 36 + 22 = 58 is w. Programs 0 to 9 are F1 to F10, given as a zero
    // and a scan code: 0x3B + 9 = 0x44 for F10. A binding wins over the default and can reach
    // numbers that have none, such as program 12. The channel filter comes before both, and a
    // value of 0 counts as a release for notes and bound controllers alike.
    const std::vector<Case> cases = {
        {"note 36 is a",                 {MidiKind::NoteOn, 1, 36, 100},  "",                {'a'}    },
        {"note 58 is w",                 {MidiKind::NoteOn, 10, 58, 1},   "",                {'w'}    },
        {"note 59 is A",                 {MidiKind::NoteOn, 16, 59, 127}, "",                {'A'}    },
        {"note 81 is W",                 {MidiKind::NoteOn, 1, 81, 64},   "",                {'W'}    },
        {"note 35 is nothing",           {MidiKind::NoteOn, 1, 35, 64},   "",                {}       },
        {"note 82 is nothing",           {MidiKind::NoteOn, 1, 82, 64},   "",                {}       },
        {"velocity 0 is a release",      {MidiKind::NoteOn, 1, 36, 0},    "",                {}       },
        {"note-off",                     {MidiKind::NoteOff, 1, 36, 64},  "",                {}       },
        {"program 0 is F1",              {MidiKind::Program, 1, 0, 0},    "",                {0, 0x3B}},
        {"program 9 is F10",             {MidiKind::Program, 1, 9, 0},    "",                {0, 0x44}},
        {"program 10 is nothing",        {MidiKind::Program, 1, 10, 0},   "",                {}       },
        {"all sound off is Space",       {MidiKind::Control, 1, 120, 0},  "",                {' '}    },
        {"another controller",           {MidiKind::Control, 1, 7, 100},  "",                {}       },
        {"pitch bend and the like",      {MidiKind::Other, 1, 0, 0},      "",                {}       },
        {"a bound note",                 {MidiKind::NoteOn, 1, 44, 90},   "note 44 k\n",     {'k'}    },
        {"a bound note over a default",  {MidiKind::NoteOn, 1, 36, 90},   "note 36 TAB\n",   {9}      },
        {"a bound controller's press",   {MidiKind::Control, 1, 80, 127}, "cc 80 BKSPC\n",   {8}      },
        {"a bound controller's release", {MidiKind::Control, 1, 80, 0},   "cc 80 BKSPC\n",   {}       },
        {"a bound program",              {MidiKind::Program, 1, 12, 0},   "pc 12 F3\n",      {0, 0x3D}},
        {"Ctrl-F1 only when bound",      {MidiKind::Control, 1, 81, 1},   "cc 81 CTRL-F1\n", {0, 0x5E}},
        {"the channel filter passes",    {MidiKind::NoteOn, 10, 36, 64},  "channel 10\n",    {'a'}    },
        {"the channel filter stops",     {MidiKind::NoteOn, 9, 36, 64},   "channel 10\n",    {}       },
        {"the filter stops a binding",
         {MidiKind::NoteOn, 9, 44, 64},
         "channel 10\nnote 44 k\n",                                                          {}       },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(remote::keys_for_message(c.message, map_of(c.map)), c.keys);
    }
}

// Room counts codes, not keys, and the oldest keys go first. With {0, 0x3B, 'a'} and room for 2,
// keeping the last two codes would leave 0x3B without its zero, which reads as a plain semicolon.
// The whole key is dropped instead, so the result can be shorter than the room allows.
TEST(MidiMap, AFloodKeepsItsLastKeysWhole) {
    struct Case {
        Codes keys;
        std::size_t room;
        Codes kept;
    };
    const std::vector<Case> cases = {
        {{'a', 'b', 'c'},     3, {'a', 'b', 'c'}},
        {{'a', 'b', 'c'},     2, {'b', 'c'}     },
        {{'a', 'b', 'c'},     0, {}             },
        {{0, 0x3B, 'a'},      2, {'a'}          }, // F1 goes whole, never half
        {{'a', 0, 0x3B},      2, {0, 0x3B}      },
        {{'a', 0, 0x3B, 'b'}, 3, {0, 0x3B, 'b'} },
        {{},                  5, {}             },
    };
    for (const Case &c : cases) {
        // The keys are trimmed in place, so each row works on a copy.
        Codes keys = c.keys;
        remote::keep_last_keys(keys, c.room);
        EXPECT_EQ(keys, c.kept);
    }
}

TEST(MidiMap, TheFileIsReadLineByLineAndBadLinesAreNamed) {
    // The text mixes CRLF and LF, a trailing comment, leading blanks, an empty line and a last
    // line without an end; the parser has to take them all. Bad lines are collected as errors and
    // do not stop the lines after them from being read.
    const remote::ParsedMap parsed = remote::parse_midi_map("# pads\r\n"
                                                            "note 44 k   # the kick\r\n"
                                                            "\r\n"
                                                            "  cc 80 BKSPC\r\n"
                                                            "note 44 m\n"
                                                            "note 128 a\n"
                                                            "note C4 a\n"
                                                            "note 45 ESC\n"
                                                            "pc 3\n"
                                                            "channel 17\n"
                                                            "fader 1 a\n"
                                                            "channel 2");
    // Fatal, because the next two checks index the list. There are two bindings for three good
    // lines: the second "note 44" replaces the first in its place, ahead of cc 80.
    ASSERT_EQ(parsed.map.bindings.size(), 2u);
    EXPECT_EQ(parsed.map.bindings[0].key_name, "m"); // the later line wins
    EXPECT_EQ(parsed.map.bindings[1].codes, Codes{8});
    // The refused "channel 17" leaves the way open for the valid line after it.
    EXPECT_EQ(parsed.map.channel, 2);
    std::vector<int> bad;
    for (const remote::MapLineError &e : parsed.errors)
        bad.push_back(e.line);
    // Line numbers start at 1 and count comments and empty lines: "note 128 a" is the sixth line.
    // The rejected lines are a note above 127, a note name, a key that cannot be bound, a missing
    // key, a channel above 16 and an unknown word.
    EXPECT_EQ(bad, (std::vector<int>{6, 7, 8, 9, 10, 11}));
}

TEST(MidiMap, ABindingReplacesItsLineAndKeepsEveryOther) {
    using remote::TriggerKind;
    struct Case {
        const char *what;
        std::string before;
        remote::Trigger trigger;
        std::string after;
    };
    // The new line takes over the line end already used in the text, and an empty text gets CRLF.
    // A last line without an end is closed first, or the two would run together. Later lines for
    // the same trigger are removed, since the parser lets the last one win and would otherwise
    // bring the old key back. Lines are matched by their trigger, so one with an unusable key is
    // replaced too, while unreadable lines stay as they are.
    const std::vector<Case> cases = {
        {"a new file",                          "",         {TriggerKind::Note, 44},   "note 44 k\r\n"    },
        {"replaced in place",
         "# x\r\nnote 44 a\r\ncc 1 b\r\n",                  {TriggerKind::Note, 44},
         "# x\r\nnote 44 k\r\ncc 1 b\r\n"                                                                 },
        {"added, LF kept",                      "cc 1 b\n", {TriggerKind::Control, 2}, "cc 1 b\ncc 2 k\n" },
        {"a last line without its end",         "pc 1 F2",  {TriggerKind::Program, 3}, "pc 1 F2\npc 3 k\n"},
        {"every line of it but the first goes",
         "note 44 a\r\nbad\r\nnote 44 b\r\n",               {TriggerKind::Note, 44},
         "note 44 k\r\nbad\r\n"                                                                           },
        {"a bad key on the line is mended",
         "note 44 ESC\n",                                   {TriggerKind::Note, 44},
         "note 44 k\n"                                                                                    },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(remote::set_binding_in_map(c.before, c.trigger, "k"), c.after);
    }
}

TEST(MidiMap, PortsAreConnectedByTheRuleOrTheFilter) {
    struct Case {
        const char *what;
        remote::PortFacts port;
        const char *filter;
        bool connects;
    };
    // The other ports are made from this one or from the software client by changing a field or
    // two, so that a refused row points to the fact that decided it.
    const remote::PortFacts pad{"nanoPAD2", "nanoPAD2 PAD", true, false, true, true, false};
    remote::PortFacts system = pad;
    system.client_name = "System";
    system.has_card = false;
    remote::PortFacts through = system;
    through.client_name = "Midi Through";
    remote::PortFacts software{"VMPK Output", "out", true, false, false, false, false};
    remote::PortFacts hidden = pad;
    hidden.no_export = true;
    remote::PortFacts write_only = pad;
    write_only.readable = false;
    // Made from the software client, which the filter "vmpk" does accept; only the ours flag can
    // account for the refusal.
    remote::PortFacts ours = software;
    ours.ours = true;
    // Without a filter the port needs a sound card behind it, must be readable and must not be
    // hidden. A filter takes the place of the card rule: it lets a software client in and keeps a
    // USB pad out when the text does not match. It is looked for anywhere in the names, ignoring
    // case but not blanks: "pad" is found in "nanoPAD2 PAD", while "PAD " is not, since no blank
    // follows either PAD.
    const std::vector<Case> cases = {
        {"a USB pad",                   pad,        "",     true },
        {"System",                      system,     "",     false},
        {"Midi Through",                through,    "",     false},
        {"a software client",           software,   "",     false},
        {"a hidden port",               hidden,     "",     false},
        {"a port that takes no reader", write_only, "",     false},
        {"the filter names a client",   software,   "vmpk", true },
        {"the filter names a port",     pad,        "PAD ", false},
        {"the filter by port name",     pad,        "pad",  true },
        {"the filter misses",           pad,        "keys", false},
        {"never our own",               ours,       "vmpk", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(remote::connects_to_port(c.port, c.filter), c.connects);
    }
}

} // namespace
