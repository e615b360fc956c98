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

// The extended key that Alt with `key` gives: F-keys and the cursor block have one.
std::optional<DosKey> alt_form(DosKey key);

// How long to wait for the rest of a key's escape sequence after its ESC: the `ESCDELAY`
// variable when it holds a number of milliseconds, else longer over SSH, where a sequence
// may arrive in pieces, than on a local terminal, where ESC pressed alone should act at once.
int escape_delay_ms(const char *escdelay, bool over_ssh);
inline constexpr int LocalEscapeDelayMs = 25;
inline constexpr int SshEscapeDelayMs = 100;
// Bytes arriving this soon after an ESC whose sequence timed out, and completing it, are the
// rest of that sequence.
inline constexpr int StraySequenceWindowMs = 1000;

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
    // Alt arrives as the key's character with bit 7 set (xterm's 8-bit Meta, non-UTF-8
    // locales), so that é, for one, is Alt-I. Elsewhere é is é.
    bool meta_sets_bit_8 = false;
};

class KeyDecoder {
public:
    // Only bindings with a sequence are used; the one at index i arrives as key code
    // `first_own_code` + i once the terminal library has been told its sequence.
    KeyDecoder(std::vector<KeyBinding> bindings, int first_own_code, Charset charset);

    // Takes every input that has arrived and appends the DOS bytes.
    void decode(KeyInput &input, std::deque<std::uint8_t> &out);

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
    TermInput drop_rest_of_cut_sequence(std::string sequence, TermInput first, KeyInput &more,
                                        std::deque<std::uint8_t> &out);
    void cut_off(std::string after_escape, KeyInput &clock);

    std::vector<KeyBinding> bindings_;
    int first_own_code_;
    Charset charset_;
    // What followed the ESC of a sequence that a timeout cut short, while its rest may come.
    std::optional<std::string> cut_sequence_;
    std::int64_t cut_at_ms_ = 0;
};

} // namespace host
