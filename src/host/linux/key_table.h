// The keys of a PC keyboard as they arrive from a terminal, and the DOS codes they stand for:
// one table of escape sequences and terminfo key names, and the decoder that turns what the
// terminal sends into DOS key bytes, an extended key being 0 followed by its scan code. No
// terminal here: the display reads the inputs and hands them over, so all of it is testable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DosKey {
    bool extended = false; // delivered as 0, then `code`
    std::uint8_t code = 0;
    bool operator==(const DosKey &) const = default;
};

struct KeyBinding {
    std::string_view capability; // terminfo's name of the key (kf1), or empty
    std::string sequence;        // bytes a terminal sends, or empty
    DosKey key;
};

// rxvt and the Linux console send Shift-F1 and Shift-F2 as the sequences xterm uses for F11 and
// F12; their terminfo entries give themselves away by naming Shift-F3 kf13 = ESC [ 2 5 ~.
enum class ShiftedFunctionKeys { Xterm, AsF11 };

// The table. A binding that names a terminfo key stands for whatever string the terminal's
// entry gives that key.
std::vector<KeyBinding> key_bindings(ShiftedFunctionKeys style);

// The scan code DOS gives a letter, digit, '-' or '=' typed with Alt.
std::optional<std::uint8_t> alt_scan_code(char32_t ch);

// How long to wait for the rest of a key's escape sequence after its ESC: the `ESCDELAY`
// variable when it holds a number of milliseconds, else longer over SSH, where a sequence
// may arrive in pieces, than on a local terminal, where ESC pressed alone should act at once.
int escape_delay_ms(const char *escdelay, bool over_ssh);
inline constexpr int LocalEscapeDelayMs = 25;
inline constexpr int SshEscapeDelayMs = 100;
// Bytes arriving this soon after an ESC whose sequence timed out, and completing it, are the
// rest of that sequence.
inline constexpr int StraySequenceWindowMs = 1000;
// Before a lone ESC ends the board, this many escape delays more in which the rest of a key's
// sequence, should it come, makes the ESC part of that key instead.
inline constexpr int LateTailWindowFactor = 3;
int late_tail_window_ms(int escape_delay_ms);

// The query that xterm-compatible terminals answer with their name and version (XTVERSION),
// and the modes that make them send Alt as an ESC prefix while the board runs (xterm's
// metaSendsEscape, saved first and restored at the end). Other terminals ignore all three.
inline constexpr std::string_view VersionQuery = "\x1b[>0q";
// Every terminal answers this one (DA1), after the answers to what was asked before it: once
// its answer has come, no answer can reach the shell after the board.
inline constexpr std::string_view AttributesQuery = "\x1b[c";
inline constexpr std::string_view MetaSendsEscapeOn = "\x1b[?1036s\x1b[?1036h";
inline constexpr std::string_view MetaSendsEscapeRestore = "\x1b[?1036r";
// A terminal that answers the version query sends Alt as ESC once asked to: an 8-bit
// character from it is a letter, never Alt.
bool alt_sends_escape_in(std::string_view terminal_version);

// One input as the terminal library hands it over: a character, or the code of a key whose
// sequence it recognised (the decoder's own code of a binding, see KeyDecoder::own_code).
struct TermInput {
    enum class Kind { None, Char, KeyCode };
    Kind kind = Kind::None;
    int value = 0;
    static TermInput none() { return {}; }
    static TermInput character(int value) { return {Kind::Char, value}; }
    static TermInput key_code(int value) { return {Kind::KeyCode, value}; }
};

// What the decoder reads from.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    // The next input that has arrived; None when nothing more has.
    virtual TermInput next() = 0;
    // The next input, waiting up to the escape delay for it.
    virtual TermInput next_within_delay() = 0;
    // A steady clock.
    virtual std::int64_t now_ms() = 0;
};

struct Charset {
    bool utf8 = true; // characters are Unicode code points, else bytes of the terminal's charset
    // Alt arrives as the key's character with bit 7 set (8-bit Meta in a non-UTF-8 locale),
    // so that é, for one, is Alt-I. Elsewhere é is é.
    bool meta_sets_bit_8 = false;
};

class KeyDecoder {
public:
    // Only bindings with a sequence are used; the one at index i arrives as key code
    // `first_own_code` + i once the terminal library has been told its sequence.
    KeyDecoder(std::vector<KeyBinding> bindings, int first_own_code, Charset charset);

    // Takes every input that has arrived and appends the DOS bytes.
    void decode(KeyInput &input, std::deque<std::uint8_t> &out);
    // The rest of the sequence of the last ESC that went out alone came late, and was dropped.
    bool late_tail_dropped() const { return late_tail_dropped_; }
    // The terminal's answer to the version query, empty until it came.
    const std::string &terminal_version() const { return terminal_version_; }
    const Charset &charset() const { return charset_; }
    // The terminal's answer to AttributesQuery has come.
    bool device_attributes_seen() const { return device_attributes_seen_; }

    std::optional<DosKey> key_for_code(int code) const;
    const std::vector<KeyBinding> &bindings() const { return bindings_; }
    int own_code(std::size_t index) const { return first_own_code_ + static_cast<int>(index); }

    enum class Match { None, Prefix, Whole };
    // How the bytes after an ESC stand to the escape sequences of keys: those of the table,
    // and any control sequence (ESC [ parameters final) such as Ctrl-Up.
    Match match_after_escape(std::string_view after_escape) const;

private:
    void translate(TermInput input, KeyInput &more, std::deque<std::uint8_t> &out);
    void translate_char(int ch, std::deque<std::uint8_t> &out) const;
    void translate_escape(KeyInput &more, std::deque<std::uint8_t> &out);
    void translate_unknown_sequence(char introducer, KeyInput &more, std::deque<std::uint8_t> &out);
    void read_version_answer(KeyInput &more);
    TermInput take_next(KeyInput &input);
    TermInput drop_rest_of_cut_sequence(std::string sequence, TermInput first, KeyInput &more,
                                        std::deque<std::uint8_t> &out);
    void cut_off(std::string after_escape, KeyInput &clock);

    std::vector<KeyBinding> bindings_;
    int first_own_code_;
    Charset charset_;
    // What followed the ESC of a sequence that a timeout cut short, while its rest may come.
    std::optional<std::string> cut_sequence_;
    std::int64_t cut_at_ms_ = 0;
    bool late_tail_dropped_ = false;
    bool device_attributes_seen_ = false;
    // An input read ahead that is to be taken afresh: the key after an ESC.
    TermInput pending_;
    std::string terminal_version_;
};

} // namespace host
