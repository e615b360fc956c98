/*
 * Checks that what a terminal sends for its keys becomes the bytes a DOS program reads: one byte
 * for a plain key, 0 and a scan code for an extended one. Tests that need ncurses open it on a
 * pseudo-terminal, type a sequence and compare what comes back. Those on timing feed the decoder
 * scripted bursts with a clock of their own, so no real waiting decides the outcome. In both, the
 * decoder keeps state from one read to the next: a recent lone ESC and the terminal's version
 * answer change how later bytes are taken.
 */
#include "host/linux/curses_display.h"
#include "host/linux/key_table.h"
#include "pty.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <set>
#include <string>
#include <vector>

namespace {

using host::CursesDisplay;
using test_support::Pty;
using test_support::ScopedEnv;

using Bytes = std::vector<int>;

// The bytes typed in one go and the key bytes they must give. An empty result means the input has
// to be swallowed without a trace, which is a different demand from passing it on unchanged.
struct KeyCase {
    const char *what;
    std::string sent;
    Bytes dos;
};

// Sets the character type locale for one scope and puts the old one back at its end. The locale
// belongs to the whole process, so a test that left it changed would alter how later tests read
// bytes above 127.
class ScopedLocale {
public:
    // The old name is copied into a string before the second call, because setlocale may overwrite
    // the buffer it returned. If the named locale is not installed the call changes nothing and
    // ok() is false; the destructor then merely sets the old locale again.
    explicit ScopedLocale(const char *name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

// ncurses on a pseudo-terminal of the given type, reading keys as the program does.
struct KeyboardOn {
    // The display stays null when the pseudo-terminal could not be made or ncurses could not be
    // opened on it, so a test must check it before calling keys_for.
    KeyboardOn(const char *terminal_type, bool utf8)
        : env("TERM", terminal_type), pty(25, 80),
          display(pty.ok()
                      ? CursesDisplay::open(pty.terminal_fd(), pty.terminal_fd(), utf8, {25, 80})
                      : nullptr) {}

    // Types the whole string before the single read, so its bytes reach the decoder as one burst.
    // The display is not reopened between calls: what one call leaves in the decoder, such as a
    // lone ESC just taken, is still there for the next.
    Bytes keys_for(const std::string &sent) {
        pty.type(sent);
        std::deque<std::uint8_t> out;
        display->read_keys(out);
        return Bytes(out.begin(), out.end());
    }

    // The order of these members matters. TERM must be set before the display looks up its
    // terminal type, and the pseudo-terminal must exist before it is opened. Destruction runs
    // backwards, so the display closes while its descriptors are still open, and TERM is restored
    // last.
    ScopedEnv env;
    Pty pty;
    std::unique_ptr<CursesDisplay> display;
};

const char *const TerminalTypes[] = {"xterm-256color", "tmux-256color", "screen", "rxvt", "linux"};

const std::string Esc = "\x1b";
// Built by count, since a string made from the literal "\0" would be empty and the Ctrl-Space
// cases would send nothing.
const std::string Nul(1, '\0');

// Function keys follow from four scan code bases: 0x3B plain, 0x54 with Shift, 0x5E with Ctrl and
// 0x68 with Alt, plus the key's number less one. Ctrl-F5 is thus 0x5E + 4 = 0x62, and Alt-F10 is
// 0x68 + 9 = 0x71. ESC before a letter is Alt only for some letters: h gives 0, 0x23, but a gives
// ESC and then a. An accented letter is expected as its code page 437 byte, so e grave is 0x8A.
const std::vector<KeyCase> &keys_under_every_terminal() {
    // The cases run in this order on one display, so a new one must not begin with text that could
    // pass for the rest of a sequence right after a case that ends in a lone ESC.
    static const std::vector<KeyCase> cases = {
        {"letter",                           "a",                                 {'a'}                   },
        {"capital",                          "W",                                 {'W'}                   },
        {"digit",                            "7",                                 {'7'}                   },
        {"space",                            " ",                                 {32}                    },
        {"tab",                              "\t",                                {9}                     },
        {"enter",                            "\r",                                {13}                    },
        {"line feed as enter",               "\n",                                {13}                    },
        {"delete as backspace",              "\x7f",                              {8}                     },
        {"ctrl-h as backspace",              "\x08",                              {8}                     },
        {"ctrl-c",                           "\x03",                              {3}                     },
        {"ctrl-z stops the board, no key",   "\x1a",                              {}                      },
        {"ctrl-backslash",                   "\x1c",                              {28}                    },
        {"ctrl-space as ctrl-2",             Nul,                                 {0, 3}                  },
        {"key after ctrl-space",             Nul + "#",                           {0, 3, '#'}             },
        {"esc alone",                        Esc,                                 {27}                    },
        {"esc twice",                        Esc + Esc,                           {27, 27}                },
        {"alt-h",                            Esc + "h",                           {0, 0x23}               },
        {"alt-shift-h",                      Esc + "H",                           {0, 0x23}               },
        {"alt-m",                            Esc + "m",                           {0, 0x32}               },
        {"esc glued to a letter",            Esc + "a",                           {27, 'a'}               },
        {"esc glued to a capital",           Esc + "W",                           {27, 'W'}               },
        {"esc glued to a digit",             Esc + "3",                           {27, '3'}               },
        {"esc glued to enter",               Esc + "\r",                          {27, 13}                },
        {"esc glued to ctrl-h",              Esc + "\x08",                        {27, 8}                 },
        {"esc glued to space",               Esc + " ",                           {27, 32}                },
        {"esc glued to delete",              Esc + "\x7f",                        {27, 8}                 },
        {"esc glued to p",                   Esc + "P",                           {27, 'P'}               },
        {"esc glued to o, then nothing",     Esc + "O",                           {27, 'O'}               },
        {"esc glued to [, then nothing",     Esc + "[",                           {27}                    },
        {"esc glued to a non-ascii letter",  Esc + "\xc3\xa8",                    {27, 0x8A}              },
        {"xterm f1",                         Esc + "OP",                          {0, 0x3B}               },
        {"xterm f4",                         Esc + "OS",                          {0, 0x3E}               },
        {"xterm f5",                         Esc + "[15~",                        {0, 0x3F}               },
        {"xterm f10",                        Esc + "[21~",                        {0, 0x44}               },
        {"xterm shift-f1",                   Esc + "[1;2P",                       {0, 0x54}               },
        {"xterm shift-f10",                  Esc + "[21;2~",                      {0, 0x5D}               },
        {"xterm ctrl-f1",                    Esc + "[1;5P",                       {0, 0x5E}               },
        {"xterm ctrl-f4",                    Esc + "[1;5S",                       {0, 0x61}               },
        {"xterm ctrl-f5",                    Esc + "[15;5~",                      {0, 0x62}               },
        {"xterm ctrl-f10",                   Esc + "[21;5~",                      {0, 0x67}               },
        {"xterm alt-f1",                     Esc + "[1;3P",                       {0, 0x68}               },
        {"xterm alt-f10",                    Esc + "[21;3~",                      {0, 0x71}               },
        {"old vte ctrl-f1",                  Esc + "O5P",                         {0, 0x5E}               },
        {"rxvt f1",                          Esc + "[11~",                        {0, 0x3B}               },
        {"rxvt ctrl-f1",                     Esc + "[11^",                        {0, 0x5E}               },
        {"rxvt ctrl-f10",                    Esc + "[21^",                        {0, 0x67}               },
        {"rxvt shift-f3",                    Esc + "[25~",                        {0, 0x56}               },
        {"rxvt shift-f10",                   Esc + "[34~",                        {0, 0x5D}               },
        {"esc glued to f1",                  Esc + Esc + "[11~",                  {27, 0, 0x3B}           },
        {"esc glued to insert",              Esc + Esc + "[2~",                   {27, 0, 0x52}           },
        {"esc glued to an unknown sequence", Esc + Esc + "[1;5A",                 {27}                    },
        {"keypad insert, application mode",  Esc + "Op",                          {0, 0x52}               },
        {"keypad delete, application mode",  Esc + "On",                          {0, 0x53}               },
        {"keypad home, application mode",    Esc + "Ow",                          {0, 0x47}               },
        {"keypad end, application mode",     Esc + "Oq",                          {0, 0x4F}               },
        {"keypad page up, application mode", Esc + "Oy",                          {0, 0x49}               },
        {"keypad up, application mode",      Esc + "Ox",                          {0, 0x48}               },
        {"unknown ss3 sequence swallowed",   Esc + "Oj",                          {}                      },
        {"version answer is no key",         Esc + "P>|XTerm(379)" + Esc + "\\a", {'a'}                   },
        {"attributes answer is no key",      Esc + "[?64;1;2c" + "b",             {'b'}                   },
        {"linux f1",                         Esc + "[[A",                         {0, 0x3B}               },
        {"linux f5",                         Esc + "[[E",                         {0, 0x3F}               },
        {"up",                               Esc + "[A",                          {0, 0x48}               },
        {"up in keypad mode",                Esc + "OA",                          {0, 0x48}               },
        {"down",                             Esc + "[B",                          {0, 0x50}               },
        {"right",                            Esc + "[C",                          {0, 0x4D}               },
        {"left",                             Esc + "[D",                          {0, 0x4B}               },
        {"home",                             Esc + "[H",                          {0, 0x47}               },
        {"home vt220",                       Esc + "[1~",                         {0, 0x47}               },
        {"end",                              Esc + "OF",                          {0, 0x4F}               },
        {"end vt220",                        Esc + "[4~",                         {0, 0x4F}               },
        {"insert",                           Esc + "[2~",                         {0, 0x52}               },
        {"delete",                           Esc + "[3~",                         {0, 0x53}               },
        {"page up",                          Esc + "[5~",                         {0, 0x49}               },
        {"page down",                        Esc + "[6~",                         {0, 0x51}               },
        {"shift-tab",                        Esc + "[Z",                          {0, 0x0F}               },
        {"keypad enter",                     Esc + "OM",                          {13}                    },
        {"unknown sequence swallowed",       Esc + "[1;5A",                       {}                      },
        {"unknown sequence with parameters", Esc + "[200~",                       {}                      },
        {"key after an unknown sequence",    Esc + "[1;5Db",                      {'b'}                   },
        {"keys in a row",                    "ab" + Esc + "[1;5Pc",               {'a', 'b', 0, 0x5E, 'c'}},
    };
    return cases;
}

TEST(KeyTable, KeysDecodeTheSameUnderEveryTerminalType) {
    // Made before the display and so destroyed after it: ncurses opens, reads and closes under the
    // same UTF-8 locale, which the multibyte cases need.
    ScopedLocale locale("C.UTF-8");
    for (const char *type : TerminalTypes) {
        KeyboardOn keyboard(type, true);
        // Skipping returns from the test, so the first terminal type that can't be opened also
        // ends the run for the types after it.
        if (keyboard.display == nullptr)
            GTEST_SKIP() << "no pseudo-terminal or no terminfo entry for " << type;
        for (const KeyCase &key : keys_under_every_terminal()) {
            SCOPED_TRACE(std::string(type) + ": " + key.what);
            EXPECT_EQ(keyboard.keys_for(key.sent), key.dos);
        }
    }
}

// Whatever a terminal's terminfo entry says its keys send is decoded as those keys.
TEST(KeyTable, TerminfoKeysOfEachTerminalType) {
    // A terminfo string capability and the key it must decode to, whatever bytes the terminal's
    // entry holds for it.
    struct CapabilityCase {
        const char *capability;
        Bytes dos;
    };
    const std::vector<CapabilityCase> capabilities = {
        {"kf1",   {0, 0x3B}},
        {"kf2",   {0, 0x3C}},
        {"kf3",   {0, 0x3D}},
        {"kf4",   {0, 0x3E}},
        {"kf5",   {0, 0x3F}},
        {"kf6",   {0, 0x40}},
        {"kf7",   {0, 0x41}},
        {"kf8",   {0, 0x42}},
        {"kf9",   {0, 0x43}},
        {"kf10",  {0, 0x44}},
        {"kcuu1", {0, 0x48}},
        {"kcud1", {0, 0x50}},
        {"kcub1", {0, 0x4B}},
        {"kcuf1", {0, 0x4D}},
        {"khome", {0, 0x47}},
        {"kend",  {0, 0x4F}},
        {"kich1", {0, 0x52}},
        {"kdch1", {0, 0x53}},
        {"kpp",   {0, 0x49}},
        {"knp",   {0, 0x51}},
        {"kbs",   {8}      },
    };
    ScopedLocale locale("C.UTF-8");
    for (const char *type : TerminalTypes) {
        KeyboardOn keyboard(type, true);
        if (keyboard.display == nullptr)
            GTEST_SKIP() << "no pseudo-terminal or no terminfo entry for " << type;
        for (const CapabilityCase &capability : capabilities) {
            // tigetstr answers for the terminal ncurses has set up last, so the display must be
            // open by now. It gives null for a capability the entry lacks and -1 for a name that
            // is no string capability; neither is a string to type, and a terminal without such a
            // key is no failure.
            const char *sent = tigetstr(capability.capability);
            if (sent == nullptr || sent == reinterpret_cast<char *>(-1))
                continue;
            SCOPED_TRACE(std::string(type) + ": " + capability.capability);
            EXPECT_EQ(keyboard.keys_for(sent), capability.dos);
        }
    }
}

// Terminals disagree on ESC [ 2 3 ~. Where shifted function keys count as F11 to F20 it is
// Shift-F1, 0x54; elsewhere it is F11 itself, 0x85. The decoder must pick the meaning from the
// terminal type, as the bytes are the same.
TEST(KeyTable, CtrlF1AndShiftF1FollowTheTerminalType) {
    struct TypeCase {
        const char *type;
        const char *ctrl_f1_capability; // nullptr: terminfo has no name for it
        Bytes esc_23_tilde;             // Shift-F1 where shifted keys count as F11-F20
    };
    const std::vector<TypeCase> types = {
        {"xterm-256color", "kf25",  {0, 0x85}},
        {"tmux-256color",  "kf25",  {0, 0x85}},
        {"screen",         nullptr, {0, 0x85}},
        {"rxvt",           "kf23",  {0, 0x54}},
        {"linux",          nullptr, {0, 0x54}},
    };
    ScopedLocale locale("C.UTF-8");
    for (const TypeCase &type : types) {
        SCOPED_TRACE(type.type);
        KeyboardOn keyboard(type.type, true);
        if (keyboard.display == nullptr)
            GTEST_SKIP() << "no pseudo-terminal or no terminfo entry for " << type.type;
        if (type.ctrl_f1_capability != nullptr) {
            const char *ctrl_f1 = tigetstr(type.ctrl_f1_capability);
            // Unlike in the test above, a missing capability is a failure here, because the table
            // names it for this very type. The assertions also leave the test before a null or -1
            // pointer could be typed as a string.
            ASSERT_NE(ctrl_f1, nullptr);
            ASSERT_NE(ctrl_f1, reinterpret_cast<char *>(-1));
            EXPECT_EQ(keyboard.keys_for(ctrl_f1), (Bytes{0, 0x5E}));
        }
        EXPECT_EQ(keyboard.keys_for(Esc + "[23~"), type.esc_23_tilde);
        // The next key along must follow the same choice: 0x86 for F12 where the last one was F11,
        // or 0x55 for Shift-F2 where it was Shift-F1.
        EXPECT_EQ(keyboard.keys_for(Esc + "[24~"),
                  (type.esc_23_tilde[1] == 0x85 ? Bytes{0, 0x86} : Bytes{0, 0x55}));
    }
}

// Alt sent as bit 7 is taken for Alt only in an 8-bit locale, and only until the terminal
// answers the version query: one that answers sends Alt as ESC once asked to.
TEST(KeyTable, EightBitCharacters) {
    const std::string XtermAnswer = Esc + "P>|XTerm(379)" + Esc + "\\";
    struct CharsetCase {
        const char *what;
        const char *locale;
        bool utf8;
        std::string sent;
        Bytes dos;
    };
    // In the 8-bit cases 0xE8 is h with bit 7 set (0x68 + 0x80), so it reads as Alt-H until the
    // version answer has come and as the plain byte afterwards. 0x81 would be Alt with a control
    // character, which is no key here, so the byte is kept. In UTF-8 a character is turned into
    // its code page 437 byte, and one with no place there, such as the euro sign or capital e
    // grave, gives nothing.
    const std::vector<CharsetCase> cases = {
        {"e grave typed in utf-8",                "C.UTF-8", true,  "\xc3\xa8",           {0x8A}   },
        {"capital e grave typed in utf-8",        "C.UTF-8", true,  "\xc3\x88",           {}       },
        {"a circumflex typed in utf-8",           "C.UTF-8", true,  "\xc3\xa2",           {0x83}   },
        {"u umlaut typed in utf-8",               "C.UTF-8", true,  "\xc3\xbc",           {0x81}   },
        {"block typed in utf-8",                  "C.UTF-8", true,  "\xe2\x96\x88",       {0xDB}   },
        {"character outside cp437 dropped",       "C.UTF-8", true,  "\xe2\x82\xac",       {}       },
        {"e grave after xterm's answer in utf-8",
         "C.UTF-8",                                          true,
         XtermAnswer + "\xc3\xa8",
         {0x8A}                                                                                    },
        {"meta-h as an 8-bit byte",               "C",       false, "\xe8",               {0, 0x23}},
        {"8-bit byte kept",                       "C",       false, "\x81",               {0x81}   },
        {"8-bit letter after the version answer", "C",       false, XtermAnswer + "\xe8", {0xE8}   },
    };
    for (const CharsetCase &key : cases) {
        SCOPED_TRACE(key.what);
        // Locale and keyboard are made anew for each case. The version answer changes the decoder
        // for good, so on a shared display the cases after it would no longer see bit 7 taken as
        // Alt.
        ScopedLocale locale(key.locale);
        if (!locale.ok())
            GTEST_SKIP() << "no locale " << key.locale;
        KeyboardOn keyboard("xterm-256color", key.utf8);
        if (keyboard.display == nullptr)
            GTEST_SKIP() << "no pseudo-terminal";
        EXPECT_EQ(keyboard.keys_for(key.sent), key.dos);
    }
}

// A sequence or capability bound twice would make the key depend on which binding is found first.
// The sets are made anew for each style, since ESC [ 2 3 ~ rightly means one key in one style and
// another in the other.
TEST(KeyTable, EverySequenceHasOneMeaning) {
    for (const auto style : {host::ShiftedFunctionKeys::Xterm, host::ShiftedFunctionKeys::AsF11}) {
        std::set<std::string> sequences;
        std::set<std::string_view> capabilities;
        for (const host::KeyBinding &binding : host::key_bindings(style)) {
            // A binding may lack a sequence or a capability. Empty ones are passed over, or the
            // second of them would count as a duplicate.
            if (!binding.sequence.empty()) {
                // The trace leaves out the leading ESC, which a terminal showing the message would
                // act on.
                SCOPED_TRACE(binding.sequence.substr(1));
                EXPECT_EQ(binding.sequence[0], '\x1b');
                EXPECT_TRUE(sequences.insert(binding.sequence).second);
            }
            if (!binding.capability.empty()) {
                EXPECT_TRUE(capabilities.insert(binding.capability).second) << binding.capability;
            }
        }
    }
}

// The decoder fed burst by burst, as the terminal library hands them over: an empty burst
// stands for a wait that ended with nothing (the escape delay passed), and the clock moves
// on by `gap_ms` before each burst.
class ScriptedInput final : public host::KeyInput {
public:
    // A gap of 0 means the burst comes while the decoder is still waiting for more, so it can join
    // the one before. With any other gap, the default included, that wait runs out first.
    struct Burst {
        std::string bytes;
        int gap_ms = 50;
    };
    explicit ScriptedInput(std::vector<Burst> bursts) : bursts_(std::move(bursts)) {}

    // True while bursts are left: each call of the decoder takes the next one.
    bool start_next_burst() {
        // Moves the clock, then replaces the current bytes, so anything unread in the old burst is
        // lost: the decoder has to read until it gets none. Time stands still within a burst, as
        // the clock moves only here.
        if (next_burst_ >= bursts_.size())
            return false;
        now_ms_ += bursts_[next_burst_].gap_ms;
        current_ = bursts_[next_burst_++].bytes;
        at_ = 0;
        return true;
    }

    // Reports nothing at the end of a burst even when more are left, as they have not arrived yet.
    // The cast keeps bytes from 0x80 up positive where char is signed.
    host::TermInput next() override {
        if (at_ >= current_.size())
            return host::TermInput::none();
        return host::TermInput::character(static_cast<unsigned char>(current_[at_++]));
    }
    // A burst used up is followed, after the wait, by the next one only when that one
    // arrives within the delay (gap_ms 0); otherwise the wait ends with nothing.
    host::TermInput next_within_delay() override {
        // A burst joined here is used up, so the loop that calls start_next_burst does not hand it
        // over again.
        if (at_ >= current_.size() && next_burst_ < bursts_.size() &&
            bursts_[next_burst_].gap_ms == 0)
            start_next_burst();
        return next();
    }
    std::int64_t now_ms() override { return now_ms_; }

private:
    std::vector<Burst> bursts_;
    std::size_t next_burst_ = 0;
    std::string current_;
    std::size_t at_ = 0;
    std::int64_t now_ms_ = 0;
};

// One decoder takes all the bursts, one decode call for each that was not already joined to the
// one before, so state carried between calls shows in the result. The codes it gives its own keys
// start at 0x4000.
Bytes decode_bursts(std::vector<ScriptedInput::Burst> bursts, bool meta_sets_bit_8 = false) {
    host::KeyDecoder decoder(host::key_bindings(host::ShiftedFunctionKeys::Xterm), 0x4000,
                             {true, meta_sets_bit_8});
    ScriptedInput input(std::move(bursts));
    std::deque<std::uint8_t> out;
    while (input.start_next_burst())
        decoder.decode(input, out);
    return Bytes(out.begin(), out.end());
}

// ESC whose sequence's rest came after the escape delay has been taken alone; that rest is
// not keys of its own. Keys typed after ESC are.
TEST(KeyDecoder, TheRestOfASequenceCutByATimeoutIsDropped) {
    struct CutCase {
        const char *what;
        std::vector<ScriptedInput::Burst> bursts;
        Bytes dos;
    };
    // How much of the ESC shows depends on where the cut falls. ESC [ cut short gives 27, ESC O
    // gives 27 and O, but ESC [1;5 gives nothing, and in each case the late final letter is
    // dropped. After a lone ESC, "OQ" is dropped when it comes 50 ms later and kept as two keys
    // after 2000 ms. An O with nothing behind it is a key, as is a letter that ends no sequence.
    // ESC O Q completed within the delay gives no bytes, while ESC h in one burst is Alt-H.
    const std::vector<CutCase> cases = {
        {"f2 after a lone esc",                   {{Esc}, {"OQ"}},             {27}               },
        {"f2 cut after esc O",                    {{Esc + "O"}, {"Q"}},        {27, 'O'}          },
        {"f2 split after esc O within the delay", {{Esc + "O"}, {"Q", 0}},     {}                 },
        {"csi cut after esc [",                   {{Esc + "["}, {"A"}},        {27}               },
        {"esc glued to a letter",                 {{Esc + "a"}},               {27, 'a'}          },
        {"esc glued to h is alt-h",               {{Esc + "h"}},               {0, 0x23}          },
        {"ctrl-up cut after its parameters",      {{Esc + "[1;5"}, {"A"}},     {}                 },
        {"ctrl-up after a lone esc",              {{Esc}, {"[1;5A"}},          {27}               },
        {"f5 after a lone esc",                   {{Esc}, {"[15~"}},           {27}               },
        {"linux f2 cut after esc [ [",            {{Esc + "[["}, {"B"}},       {}                 },
        {"linux f2 in one burst, undecoded",      {{Esc + "[[Bb"}},            {'b'}              },
        {"linux f1 after a lone esc",             {{Esc}, {"[[A"}},            {27}               },
        {"rest in two pieces within the delay",   {{Esc}, {"[1"}, {";5A", 0}}, {27}               },
        {"key after the dropped rest",            {{Esc}, {"OQa"}},            {27, 'a'}          },
        {"rest too late is keys",                 {{Esc}, {"OQ", 2000}},       {27, 'O', 'Q'}     },
        {"letter after esc is a key",             {{Esc}, {"a"}},              {27, 'a'}          },
        {"O typed after esc, then nothing",       {{Esc}, {"O"}, {"b", 300}},  {27, 'O', 'b'}     },
        {"capital that ends no sequence",         {{Esc}, {"W"}},              {27, 'W'}          },
        {"alt key after esc",                     {{Esc}, {Esc + "h"}},        {27, 0, 0x23}      },
        {"esc again after esc",                   {{Esc}, {Esc}},              {27, 27}           },
        {"only the burst right after counts",     {{Esc}, {"a"}, {"OQ"}},      {27, 'a', 'O', 'Q'}},
    };
    for (const CutCase &cut : cases) {
        SCOPED_TRACE(cut.what);
        EXPECT_EQ(decode_bursts(cut.bursts), cut.dos);
    }
}

// Before a lone ESC ends the board, the terminal asks whether the rest of a key's sequence
// came after it; only the ESC taken last counts.
TEST(KeyDecoder, SaysWhenTheLateRestOfTheLastLoneEscWasDropped) {
    // The bursts to feed and whether, once all are taken, the decoder must say that a late rest
    // was dropped.
    struct TailCase {
        const char *what;
        std::vector<ScriptedInput::Burst> bursts;
        bool dropped;
    };
    // A later ESC resets the answer: after ESC, "OQ", ESC it is false again, because nothing has
    // followed the last one. A rest in two pieces counts once joined, but one that comes 2000 ms
    // late was taken as keys and does not.
    const std::vector<TailCase> cases = {
        {"f2 after a lone esc",        {{Esc}, {"OQ"}},            true },
        {"f5 in two late pieces",      {{Esc}, {"[1"}, {"5~", 0}}, true },
        {"a letter after a lone esc",  {{Esc}, {"a"}},             false},
        {"esc alone",                  {{Esc}},                    false},
        {"another esc after the tail", {{Esc}, {"OQ"}, {Esc}},     false},
        {"rest after the window",      {{Esc}, {"OQ", 2000}},      false},
    };
    for (const TailCase &tail : cases) {
        SCOPED_TRACE(tail.what);
        host::KeyDecoder decoder(host::key_bindings(host::ShiftedFunctionKeys::Xterm), 0x4000, {});
        ScriptedInput input(tail.bursts);
        std::deque<std::uint8_t> out;
        while (input.start_next_burst())
            decoder.decode(input, out);
        // Asked only after the last burst, since the answer changes as input is taken.
        EXPECT_EQ(decoder.late_tail_dropped(), tail.dropped);
    }
}

// The answer to the version query is read whole, in one burst or split within the delay,
// and tells that Alt comes as ESC from then on; the keys around it stay keys.
TEST(KeyDecoder, TakesTheTerminalsVersionAnswerForNoKeys) {
    struct AnswerCase {
        const char *what;
        std::vector<ScriptedInput::Burst> bursts;
        std::string version;
        Bytes dos;
    };
    const std::vector<AnswerCase> cases = {
        {"whole",           {{Esc + "P>|XTerm(379)" + Esc + "\\"}},                 "XTerm(379)", {}            },
        {"split",           {{"a" + Esc + "P>|XTe"}, {"rm(379)" + Esc + "\\b", 0}}, "XTerm(379)", {'a', 'b'}    },
        {"ended by a bell", {{Esc + "P>|tmux 3.3a\ac"}},                            "tmux 3.3a",  {'c'}         },
        {"other strings",   {{Esc + "P>x" + Esc + "\\d"}},                          "",           {'d'}         },
        {"esc P typed",     {{Esc + "Pa"}},                                         "",           {27, 'P', 'a'}},
    };
    for (const AnswerCase &answer : cases) {
        SCOPED_TRACE(answer.what);
        // Starts with Alt taken as bit 7, so that the test can see the answer switch it off.
        host::KeyDecoder decoder(host::key_bindings(host::ShiftedFunctionKeys::Xterm), 0x4000,
                                 {false, true});
        ScriptedInput input(answer.bursts);
        std::deque<std::uint8_t> out;
        while (input.start_next_burst())
            decoder.decode(input, out);
        EXPECT_EQ(Bytes(out.begin(), out.end()), answer.dos);
        EXPECT_EQ(decoder.terminal_version(), answer.version);
        // The flag must be cleared exactly when a version was read: a swallowed string of another
        // kind says nothing about how Alt will be sent.
        EXPECT_EQ(decoder.charset().meta_sets_bit_8, answer.version.empty());
    }
}

TEST(KeyDecoder, SequencesAfterEscapeAreMatchedWholeOrInPart) {
    const host::KeyDecoder decoder(host::key_bindings(host::ShiftedFunctionKeys::Xterm), 0x4000,
                                   {});
    using Match = host::KeyDecoder::Match;
    // The text is what follows ESC, without the ESC. Prefix means more bytes could still complete
    // a sequence, so even the empty text is one. Whole does not need a known key: "[200~" is
    // complete by its form alone, which lets unknown sequences be swallowed. A byte too many gives
    // None, as in "[1;5Ab", and "[[" still waits for the letter that ends a Linux console key.
    const std::vector<std::pair<std::string, Match>> cases = {
        {"",       Match::Prefix},
        {"O",      Match::Prefix},
        {"OQ",     Match::Whole },
        {"Ob",     Match::None  },
        {"[",      Match::Prefix},
        {"[1;5",   Match::Prefix},
        {"[1;5A",  Match::Whole },
        {"[[",     Match::Prefix},
        {"[[A",    Match::Whole },
        {"[200~",  Match::Whole },
        {"[1;5Ab", Match::None  },
        {"a",      Match::None  },
    };
    for (const auto &[after, match] : cases) {
        SCOPED_TRACE(after);
        EXPECT_EQ(decoder.match_after_escape(after), match);
    }
}

TEST(KeyDecoder, EscapeDelayIsLongerOverSshAndEscdelayDecides) {
    struct DelayCase {
        const char *escdelay;
        bool over_ssh;
        int delay_ms;
    };
    // A usable ESCDELAY wins over both defaults, even over SSH, and 0 is a valid choice. It must
    // be a whole number with nothing after it, so "40ms" is refused rather than read as 40. A
    // negative number, a word, an empty value or one too large falls back to the default for the
    // kind of connection.
    const std::vector<DelayCase> cases = {
        {nullptr,        false, host::LocalEscapeDelayMs},
        {nullptr,        true,  host::SshEscapeDelayMs  },
        {"",             true,  host::SshEscapeDelayMs  },
        {"250",          false, 250                     },
        {"10",           true,  10                      },
        {"0",            false, 0                       },
        {"-5",           false, host::LocalEscapeDelayMs},
        {"fast",         true,  host::SshEscapeDelayMs  },
        {"40ms",         false, host::LocalEscapeDelayMs},
        {"999999999999", false, host::LocalEscapeDelayMs},
    };
    // Keeps the local default short, since a lone ESC is held back for this long before it counts
    // as a key.
    EXPECT_LE(host::LocalEscapeDelayMs, 30);
    for (const DelayCase &delay : cases) {
        SCOPED_TRACE(delay.escdelay == nullptr ? "unset" : delay.escdelay);
        EXPECT_EQ(host::escape_delay_ms(delay.escdelay, delay.over_ssh), delay.delay_ms);
    }
}

// A code made from a table index must lead back to that entry's key. Entries without a sequence
// have no key under their own code.
TEST(KeyDecoder, OwnCodesOfTheTableAreItsKeys) {
    const std::vector<host::KeyBinding> table =
        host::key_bindings(host::ShiftedFunctionKeys::Xterm);
    // Own codes run from 0x4000 for the table's size. The checks at the end take the code just
    // below that range and the one just past it, where a bound wrong by one would show or read
    // beyond the table.
    const host::KeyDecoder decoder(table, 0x4000, {});
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        if (table[i].sequence.empty())
            EXPECT_EQ(decoder.key_for_code(decoder.own_code(i)), std::nullopt);
        else
            EXPECT_EQ(decoder.key_for_code(decoder.own_code(i)), table[i].key);
    }
    // ncurses' own codes, a resize among them, are no keys.
    for (const int code :
         {KEY_RESIZE, KEY_F(13), KEY_MOUSE, 0x3FFF, 0x4000 + static_cast<int>(table.size())})
        EXPECT_EQ(decoder.key_for_code(code), std::nullopt) << code;
}

TEST(KeyDecoder, ALongRunOfEscapesIsTakenOneByOne) {
    // A paste of binary junk can hand over ESC after ESC in one burst for as long as the
    // program is slower than the terminal; each one was a level of recursion.
    constexpr std::size_t Run = 1'000'000;
    // A million nested calls of even 16 bytes each would need 16 MB of stack, so recursion for
    // each ESC would show as a crash. The result also proves that no ESC is lost or joined with
    // its neighbour.
    EXPECT_EQ(decode_bursts({{std::string(Run, '\x1b')}}), Bytes(Run, 0x1b));
}

} // namespace
