#include "host/linux/key_table.h"

#include "host/linux/cp437.h"

#include <curses.h>

#include <array>
#include <cstring>
#include <utility>

namespace host {

namespace {

constexpr char Esc = '\x1b';
constexpr int FirstOwnKeyCode = 0x4000; // well above the codes ncurses hands out itself

DosKey plain(std::uint8_t code) {
    return {false, code};
}
DosKey extended(std::uint8_t code) {
    return {true, code};
}

std::string csi(std::string_view body) {
    return std::string{Esc, '['} + std::string(body);
}
std::string ss3(std::string_view body) {
    return std::string{Esc, 'O'} + std::string(body);
}

enum Modifier { Plain, Shift, Ctrl, Alt };
constexpr std::array<Modifier, 3> Modifiers = {Shift, Ctrl, Alt};
// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
constexpr std::array<char, 4> ModifierParameter = {'1', '2', '5', '3'};

struct FunctionKey {
    std::string_view vt_number;           // ESC [ n ~
    std::array<std::uint8_t, 4> dos_code; // plain, Shift, Ctrl, Alt
};

constexpr std::array<FunctionKey, 12> FunctionKeys = {
    {
     {"11", {0x3B, 0x54, 0x5E, 0x68}},
     {"12", {0x3C, 0x55, 0x5F, 0x69}},
     {"13", {0x3D, 0x56, 0x60, 0x6A}},
     {"14", {0x3E, 0x57, 0x61, 0x6B}},
     {"15", {0x3F, 0x58, 0x62, 0x6C}},
     {"17", {0x40, 0x59, 0x63, 0x6D}},
     {"18", {0x41, 0x5A, 0x64, 0x6E}},
     {"19", {0x42, 0x5B, 0x65, 0x6F}},
     {"20", {0x43, 0x5C, 0x66, 0x70}},
     {"21", {0x44, 0x5D, 0x67, 0x71}},
     {"23", {0x85, 0x87, 0x89, 0x8B}},
     {"24", {0x86, 0x88, 0x8A, 0x8C}},
     }
};

// rxvt and the Linux console: Shift-F1..F10 send what xterm calls F11..F20.
constexpr std::array<std::string_view, 10> ShiftedAsF11 = {"23", "24", "25", "26", "28",
                                                           "29", "31", "32", "33", "34"};

void add_function_keys(std::vector<KeyBinding> &table, ShiftedFunctionKeys style) {
    const auto add = [&](std::string sequence, std::uint8_t code) {
        table.push_back({0, std::move(sequence), extended(code)});
    };
    for (std::size_t i = 0; i < FunctionKeys.size(); ++i) {
        const FunctionKey &key = FunctionKeys[i];
        const std::string number(key.vt_number);
        const bool taken_by_shift = style == ShiftedFunctionKeys::AsF11 && i >= 10;
        if (i < 4) {
            const char final = static_cast<char>('P' + i);
            add(ss3(std::string(1, final)), key.dos_code[Plain]);
            for (const Modifier m : Modifiers) {
                add(csi(std::string("1;") + ModifierParameter[m] + final), key.dos_code[m]);
                // Older VTE and Konsole put the modifier straight after ESC O.
                add(ss3(std::string(1, ModifierParameter[m]) + final), key.dos_code[m]);
            }
        }
        if (i < 5) // the Linux console: ESC [ [ A .. E
            add(csi(std::string("[") + static_cast<char>('A' + i)), key.dos_code[Plain]);
        if (!taken_by_shift)
            add(csi(number + "~"), key.dos_code[Plain]);
        if (i >= 4)
            for (const Modifier m : Modifiers)
                add(csi(number + ';' + ModifierParameter[m] + '~'), key.dos_code[m]);
        add(csi(number + "^"), key.dos_code[Ctrl]); // rxvt
        if (i >= 10)
            add(csi(number + "$"), key.dos_code[Shift]); // rxvt's Shift-F11, Shift-F12
        if (i < 10 && (i >= 2 || style == ShiftedFunctionKeys::AsF11))
            add(csi(std::string(ShiftedAsF11[i]) + "~"), key.dos_code[Shift]);
        if (i < 10)
            table.push_back({KEY_F(static_cast<int>(i) + 1), {}, extended(key.dos_code[Plain])});
    }
}

struct CursorKey {
    int curses_code;
    std::uint8_t dos_code;
    std::array<std::string_view, 4> sequences; // after ESC; empty entries unused
};

const std::array<CursorKey, 10> CursorKeys = {
    {
     {KEY_UP, 0x48, {"[A", "OA"}},
     {KEY_DOWN, 0x50, {"[B", "OB"}},
     {KEY_RIGHT, 0x4D, {"[C", "OC"}},
     {KEY_LEFT, 0x4B, {"[D", "OD"}},
     {KEY_HOME, 0x47, {"[H", "OH", "[1~", "[7~"}},
     {KEY_END, 0x4F, {"[F", "OF", "[4~", "[8~"}},
     {KEY_IC, 0x52, {"[2~"}},
     {KEY_DC, 0x53, {"[3~"}},
     {KEY_PPAGE, 0x49, {"[5~"}},
     {KEY_NPAGE, 0x51, {"[6~"}},
     }
};

void add_cursor_keys(std::vector<KeyBinding> &table) {
    for (const CursorKey &key : CursorKeys) {
        table.push_back({key.curses_code, {}, extended(key.dos_code)});
        for (const std::string_view body : key.sequences)
            if (!body.empty())
                table.push_back(
                    {0, std::string(1, Esc) + std::string(body), extended(key.dos_code)});
    }
    // The keypad's corners where terminfo names them so.
    table.push_back({KEY_A1, {}, extended(0x47)});
    table.push_back({KEY_A3, {}, extended(0x49)});
    table.push_back({KEY_C1, {}, extended(0x4F)});
    table.push_back({KEY_C3, {}, extended(0x51)});
    table.push_back({KEY_BTAB, {}, extended(0x0F)});
    table.push_back({0, csi("Z"), extended(0x0F)});
    table.push_back({KEY_BACKSPACE, {}, plain(8)});
    table.push_back({KEY_ENTER, {}, plain(13)});
    table.push_back({0, ss3("M"), plain(13)});
}

ShiftedFunctionKeys shifted_style_of_terminal() {
    const char *kf13 = tigetstr("kf13");
    const bool as_f11 = kf13 != nullptr && kf13 != reinterpret_cast<char *>(-1) &&
                        std::strcmp(kf13, "\x1b[25~") == 0;
    return as_f11 ? ShiftedFunctionKeys::AsF11 : ShiftedFunctionKeys::Xterm;
}

bool is_letter(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

} // namespace

std::vector<KeyBinding> key_bindings(ShiftedFunctionKeys style) {
    std::vector<KeyBinding> table;
    add_function_keys(table, style);
    add_cursor_keys(table);
    return table;
}

std::optional<std::uint8_t> alt_scan_code(char32_t ch) {
    // The rows of the PC keyboard, each numbered from its first scan code.
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> Rows = {
        {
         {"qwertyuiop", 0x10},
         {"asdfghjkl", 0x1E},
         {"zxcvbnm", 0x2C},
         {"1234567890-=", 0x78},
         }
    };
    if (ch >= 0x80)
        return std::nullopt;
    if (ch >= 'A' && ch <= 'Z')
        ch += 'a' - 'A';
    for (const auto &[keys, first] : Rows) {
        const std::size_t at = keys.find(static_cast<char>(ch));
        if (at != std::string_view::npos)
            return static_cast<std::uint8_t>(first + at);
    }
    return std::nullopt;
}

std::optional<DosKey> alt_form(DosKey key) {
    if (!key.extended)
        return std::nullopt;
    if (key.code >= 0x3B && key.code <= 0x44) // F1-F10
        return extended(static_cast<std::uint8_t>(key.code + 0x2D));
    if (key.code == 0x85 || key.code == 0x86) // F11, F12
        return extended(static_cast<std::uint8_t>(key.code + 6));
    if (key.code >= 0x47 && key.code <= 0x53 && key.code != 0x4A && key.code != 0x4C &&
        key.code != 0x4E) // the cursor block
        return extended(static_cast<std::uint8_t>(key.code + 0x50));
    return std::nullopt;
}

KeyTranslator::KeyTranslator(std::vector<KeyBinding> bindings, int first_own_code, bool utf8)
    : bindings_(std::move(bindings)), first_own_code_(first_own_code), utf8_(utf8) {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const KeyBinding &binding = bindings_[i];
        if (binding.curses_code != 0)
            by_code_.emplace(binding.curses_code, binding.key);
        if (!binding.sequence.empty())
            by_code_.emplace(own_code(i), binding.key);
    }
}

std::optional<DosKey> KeyTranslator::key_for_code(int code) const {
    const auto found = by_code_.find(code);
    if (found == by_code_.end())
        return std::nullopt;
    return found->second;
}

void KeyTranslator::translate(TermInput input, const std::function<TermInput()> &next,
                              std::deque<std::uint8_t> &out) const {
    switch (input.kind) {
    case TermInput::Kind::None:
        return;
    case TermInput::Kind::Char:
        if (input.value == Esc)
            translate_escape(next, out);
        else
            translate_char(input.value, out);
        return;
    case TermInput::Kind::KeyCode:
        if (const auto key = key_for_code(input.value)) {
            if (key->extended)
                out.push_back(0);
            out.push_back(key->code);
        }
        return;
    }
}

void KeyTranslator::translate_char(int ch, std::deque<std::uint8_t> &out) const {
    if (ch == 0) {
        // Ctrl-Space and Ctrl-@ send NUL, which DOS gives as the extended key 3 (Ctrl-2). A
        // bare 0 would make the next key's character its scan code: Ctrl-Space, # was Alt-H.
        out.push_back(0);
        out.push_back(3);
    } else if (ch == 0x7F) {
        out.push_back(8);
    } else if (ch == '\n') {
        out.push_back(13);
    } else if (ch < 0x80) {
        out.push_back(static_cast<std::uint8_t>(ch));
    } else if (ch <= 0xFF && is_letter(ch & 0x7F)) {
        // xterm with metaSendsEscape off sends Alt-letter as the letter with bit 7 set (in
        // UTF-8 mode as that code point), which also makes Latin-1 letters typed as such count
        // as Alt-letters.
        out.push_back(0);
        out.push_back(*alt_scan_code(static_cast<char32_t>(ch & 0x7F)));
    } else if (!utf8_) {
        if (ch <= 0xFF)
            out.push_back(static_cast<std::uint8_t>(ch));
    } else if (const auto byte = cp437_byte(static_cast<char32_t>(ch))) {
        out.push_back(*byte);
    }
}

void KeyTranslator::translate_escape(const std::function<TermInput()> &next,
                                     std::deque<std::uint8_t> &out) const {
    TermInput after = next();
    // ESC after ESC: the first was pressed alone. A loop, not recursion, so that a pasted run
    // of any length cannot exhaust the stack where the compiler keeps the call.
    while (after.kind == TermInput::Kind::Char && after.value == Esc) {
        out.push_back(Esc);
        after = next();
    }
    if (after.kind == TermInput::Kind::None) {
        out.push_back(Esc);
        return;
    }
    if (after.kind == TermInput::Kind::KeyCode) {
        // A terminal that sends Alt as an ESC prefix: Alt with a key ncurses decoded.
        const auto key = key_for_code(after.value);
        if (const auto alt = key ? alt_form(*key) : std::nullopt) {
            out.push_back(0);
            out.push_back(alt->code);
        }
        return;
    }
    const int ch = after.value;
    if (ch == '[' || ch == 'O') {
        // A sequence that neither terminfo nor the table knows (Ctrl-Up, say): swallow it
        // whole rather than let its letters through as sound keys.
        TermInput rest = next();
        if (rest.kind == TermInput::Kind::None) {
            if (const auto scan = alt_scan_code(static_cast<char32_t>(ch))) {
                out.push_back(0);
                out.push_back(*scan);
            }
            return;
        }
        if (ch == '[')
            while (rest.kind == TermInput::Kind::Char && rest.value >= 0x20 && rest.value < 0x40)
                rest = next();
        return;
    }
    if (const auto scan = alt_scan_code(static_cast<char32_t>(ch))) {
        out.push_back(0);
        out.push_back(*scan);
    }
}

CursesKeyReader::CursesKeyReader(bool utf8)
    : utf8_(utf8), translator_(key_bindings(shifted_style_of_terminal()), FirstOwnKeyCode, utf8) {
    // A key that terminfo gives as one control byte (the Linux console's ^Z, kbs) arrives as
    // that byte, as on DOS.
    for (char byte = 1; byte < 0x20; ++byte) {
        const char text[2] = {byte, '\0'};
        if (byte != Esc && key_defined(text) > 0)
            define_key(text, 0);
    }
    if (key_defined("\x7f") > 0)
        define_key("\x7f", 0);
    const auto &bindings = translator_.bindings();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        if (bindings[i].sequence.empty())
            continue;
        define_key(bindings[i].sequence.c_str(), 0);
        define_key(bindings[i].sequence.c_str(), translator_.own_code(i));
    }
}

TermInput CursesKeyReader::read_one() {
    if (utf8_) {
        wint_t ch = 0;
        const int kind = wget_wch(stdscr, &ch);
        if (kind == KEY_CODE_YES)
            return TermInput::key_code(static_cast<int>(ch));
        if (kind == OK)
            return TermInput::character(static_cast<int>(ch));
        return TermInput::none();
    }
    const int ch = wgetch(stdscr);
    if (ch == ERR)
        return TermInput::none();
    return ch >= KEY_MIN ? TermInput::key_code(ch) : TermInput::character(ch);
}

bool CursesKeyReader::read_available(std::deque<std::uint8_t> &out) {
    bool resized = false;
    const std::function<TermInput()> next = [&] {
        TermInput input = read_one();
        while (input.kind == TermInput::Kind::KeyCode && input.value == KEY_RESIZE) {
            resized = true;
            input = read_one();
        }
        return input;
    };
    for (TermInput input = next(); input.kind != TermInput::Kind::None; input = next())
        translator_.translate(input, next, out);
    return resized;
}

} // namespace host
