// The keys of a PC keyboard as they arrive from a terminal, and the DOS codes they stand for:
// one table of escape sequences and ncurses key codes, and the translation of what ncurses
// reads into DOS key bytes, an extended key being 0 followed by its scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

struct DosKey {
    bool extended = false; // delivered as 0, then `code`
    std::uint8_t code = 0;
    bool operator==(const DosKey &) const = default;
};

struct KeyBinding {
    int curses_code = 0;  // the code ncurses gives from the terminal's terminfo, or 0
    std::string sequence; // bytes a terminal sends, registered with define_key, or empty
    DosKey key;
};

// rxvt and the Linux console send Shift-F1 and Shift-F2 as the sequences xterm uses for F11 and
// F12; their terminfo entries give themselves away by naming Shift-F3 kf13 = ESC [ 2 5 ~.
enum class ShiftedFunctionKeys { Xterm, AsF11 };

std::vector<KeyBinding> key_bindings(ShiftedFunctionKeys style);

// The scan code DOS gives a letter, digit, '-' or '=' typed with Alt.
std::optional<std::uint8_t> alt_scan_code(char32_t ch);

// The extended key that Alt with `key` gives: F-keys and the cursor block have one.
std::optional<DosKey> alt_form(DosKey key);

// One input as ncurses' wget_wch or wgetch returns it.
struct TermInput {
    enum class Kind { None, Char, KeyCode };
    Kind kind = Kind::None;
    int value = 0;
    static TermInput none() { return {}; }
    static TermInput character(int value) { return {Kind::Char, value}; }
    static TermInput key_code(int value) { return {Kind::KeyCode, value}; }
};

class KeyTranslator {
public:
    // The binding at index i with a sequence arrives as key code `first_own_code` + i. With
    // `utf8` characters are Unicode code points, otherwise bytes of the terminal's charset.
    KeyTranslator(std::vector<KeyBinding> bindings, int first_own_code, bool utf8);

    // Appends the DOS bytes of `input`. `next` gives the input that arrived together with it
    // (None when nothing did); after an ESC it tells Alt keys and stray escape sequences from
    // ESC pressed alone.
    void translate(TermInput input, const std::function<TermInput()> &next,
                   std::deque<std::uint8_t> &out) const;

    std::optional<DosKey> key_for_code(int code) const;
    const std::vector<KeyBinding> &bindings() const { return bindings_; }
    int own_code(std::size_t index) const { return first_own_code_ + static_cast<int>(index); }

private:
    void translate_char(int ch, std::deque<std::uint8_t> &out) const;
    void translate_escape(const std::function<TermInput()> &next,
                          std::deque<std::uint8_t> &out) const;

    std::vector<KeyBinding> bindings_;
    int first_own_code_;
    bool utf8_;
    std::unordered_map<int, DosKey> by_code_;
};

// Keys from the current ncurses screen: registers every sequence of the table with define_key
// (replacing terminfo's meaning of it) and reads through stdscr, which must be in nodelay mode.
class CursesKeyReader {
public:
    explicit CursesKeyReader(bool utf8);

    // Takes every input ncurses has, waiting at most its escape delay, and appends the DOS
    // bytes. True when ncurses reported a resize among the inputs.
    bool read_available(std::deque<std::uint8_t> &out);

    const KeyTranslator &translator() const { return translator_; }

private:
    TermInput read_one();

    bool utf8_;
    KeyTranslator translator_;
};

} // namespace host
