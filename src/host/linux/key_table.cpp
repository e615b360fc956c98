#include "host/linux/key_table.h"

#include "host/linux/cp437.h"

#include <array>
#include <charconv>
#include <utility>

namespace host {

namespace {

constexpr char Esc = '\x1b';
// The letters whose Alt keys the board acts on (Alt-H, help; Alt-M, MIDI learn): where Alt
// comes as an ESC prefix, ESC and one of these stays that Alt key. Any other letter after
// ESC is ESC, then the letter.
constexpr std::string_view AltKeyLetters = "hHmM";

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

constexpr std::array<std::string_view, 10> FunctionKeyCapabilities = {
    "kf1", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "kf10"};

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
        table.push_back({{}, std::move(sequence), extended(code)});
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
            table.push_back({FunctionKeyCapabilities[i], {}, extended(key.dos_code[Plain])});
    }
}

struct CursorKey {
    std::string_view capability;
    std::uint8_t dos_code;
    std::array<std::string_view, 4> sequences; // after ESC; empty entries unused
};

const std::array<CursorKey, 10> CursorKeys = {
    {
     {"kcuu1", 0x48, {"[A", "OA"}},
     {"kcud1", 0x50, {"[B", "OB"}},
     {"kcuf1", 0x4D, {"[C", "OC"}},
     {"kcub1", 0x4B, {"[D", "OD"}},
     {"khome", 0x47, {"[H", "OH", "[1~", "[7~"}},
     {"kend", 0x4F, {"[F", "OF", "[4~", "[8~"}},
     {"kich1", 0x52, {"[2~"}},
     {"kdch1", 0x53, {"[3~"}},
     {"kpp", 0x49, {"[5~"}},
     {"knp", 0x51, {"[6~"}},
     }
};

constexpr std::pair<char, std::uint8_t> KeypadApplicationKeys[] = {
    {'p', 0x52}, // 0: Ins
    {'n', 0x53}, // .: Del
    {'q', 0x4F}, // 1: End
    {'r', 0x50}, // 2: Down
    {'s', 0x51}, // 3: Page Down
    {'t', 0x4B}, // 4: Left
    {'u', 0x4C}, // 5: the keypad's centre
    {'v', 0x4D}, // 6: Right
    {'w', 0x47}, // 7: Home
    {'x', 0x48}, // 8: Up
    {'y', 0x49}, // 9: Page Up
};

void add_cursor_keys(std::vector<KeyBinding> &table) {
    for (const CursorKey &key : CursorKeys) {
        table.push_back({key.capability, {}, extended(key.dos_code)});
        for (const std::string_view body : key.sequences)
            if (!body.empty())
                table.push_back(
                    {{}, std::string(1, Esc) + std::string(body), extended(key.dos_code)});
    }
    // The keypad's corners where terminfo names them so.
    table.push_back({"ka1", {}, extended(0x47)});
    table.push_back({"ka3", {}, extended(0x49)});
    table.push_back({"kc1", {}, extended(0x4F)});
    table.push_back({"kc3", {}, extended(0x51)});
    table.push_back({"kcbt", {}, extended(0x0F)});
    table.push_back({{}, csi("Z"), extended(0x0F)});
    table.push_back({"kbs", {}, plain(8)});
    table.push_back({"kent", {}, plain(13)});
    table.push_back({{}, ss3("M"), plain(13)});
    // The keypad in application mode, as urxvt and mlterm send it with Num Lock off: the
    // VT100's keypad digits, which stand where the PC keypad has its cursor block.
    for (const auto &[final, code] : KeypadApplicationKeys)
        table.push_back({{}, ss3(std::string(1, final)), extended(code)});
}

bool is_parameter(int ch) { // ECMA-48's parameter and intermediate bytes
    return ch >= 0x20 && ch < 0x40;
}
bool is_final(int ch) {
    return ch >= 0x40 && ch < 0x7F;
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

int escape_delay_ms(const char *escdelay, bool over_ssh) {
    constexpr int LongestDelayMs = 60'000;
    if (escdelay != nullptr && *escdelay != '\0') {
        const std::string_view text(escdelay);
        int value = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && value >= 0 &&
            value <= LongestDelayMs)
            return value;
    }
    return over_ssh ? SshEscapeDelayMs : LocalEscapeDelayMs;
}

int late_tail_window_ms(int escape_delay_ms) {
    return LateTailWindowFactor * escape_delay_ms;
}

bool alt_sends_escape_in(std::string_view terminal_version) {
    return !terminal_version.empty();
}

KeyDecoder::KeyDecoder(std::vector<KeyBinding> bindings, int first_own_code, Charset charset)
    : bindings_(std::move(bindings)), first_own_code_(first_own_code), charset_(charset) {}

std::optional<DosKey> KeyDecoder::key_for_code(int code) const {
    const long index = static_cast<long>(code) - first_own_code_;
    if (index < 0 || index >= static_cast<long>(bindings_.size()))
        return std::nullopt;
    const KeyBinding &binding = bindings_[static_cast<std::size_t>(index)];
    if (binding.sequence.empty())
        return std::nullopt;
    return binding.key;
}

KeyDecoder::Match KeyDecoder::match_after_escape(std::string_view after_escape) const {
    if (after_escape.empty())
        return Match::Prefix;
    bool prefix = false;
    for (const KeyBinding &binding : bindings_) {
        if (binding.sequence.size() < 2)
            continue;
        const std::string_view rest = std::string_view(binding.sequence).substr(1);
        if (rest == after_escape)
            return Match::Whole;
        if (rest.size() > after_escape.size() && rest.starts_with(after_escape))
            prefix = true;
    }
    if (prefix)
        return Match::Prefix;
    if (after_escape[0] != '[')
        return Match::None;
    for (std::size_t i = 1; i < after_escape.size(); ++i) {
        if (is_parameter(after_escape[i]))
            continue;
        return is_final(after_escape[i]) && i + 1 == after_escape.size() ? Match::Whole
                                                                         : Match::None;
    }
    return Match::Prefix;
}

void KeyDecoder::decode(KeyInput &input, std::deque<std::uint8_t> &out) {
    TermInput first = input.next();
    if (first.kind == TermInput::Kind::None)
        return;
    std::optional<std::string> cut = std::exchange(cut_sequence_, std::nullopt);
    if (cut && input.now_ms() - cut_at_ms_ <= StraySequenceWindowMs)
        first = drop_rest_of_cut_sequence(std::move(*cut), first, input, out);
    for (TermInput in = first; in.kind != TermInput::Kind::None; in = take_next(input))
        translate(in, input, out);
}

TermInput KeyDecoder::take_next(KeyInput &input) {
    if (pending_.kind != TermInput::Kind::None)
        return std::exchange(pending_, TermInput::none());
    return input.next();
}

// The ESC of this sequence was taken alone when its rest came too late (an SSH link, a busy
// machine). The rest is no keys of its own: F2, ESC O Q, must not play the sound of Q.
TermInput KeyDecoder::drop_rest_of_cut_sequence(std::string sequence, TermInput in, KeyInput &more,
                                                std::deque<std::uint8_t> &out) {
    std::vector<int> taken;
    while (in.kind == TermInput::Kind::Char && in.value >= 0x20 && in.value < 0x7F) {
        sequence.push_back(static_cast<char>(in.value));
        const Match match = match_after_escape(sequence);
        if (match == Match::None)
            break;
        taken.push_back(in.value);
        if (match == Match::Whole) {
            late_tail_dropped_ = true;
            return more.next();
        }
        in = more.next();
        if (in.kind == TermInput::Kind::None)
            in = more.next_within_delay();
        if (in.kind == TermInput::Kind::None) {
            cut_off(sequence, more);
            break;
        }
    }
    // Typed after ESC, not sent with it: these were keys.
    for (const int ch : taken)
        translate_char(ch, out);
    return in;
}

void KeyDecoder::cut_off(std::string after_escape, KeyInput &clock) {
    late_tail_dropped_ = false;
    cut_sequence_ = std::move(after_escape);
    cut_at_ms_ = clock.now_ms();
}

void KeyDecoder::translate(TermInput input, KeyInput &more, std::deque<std::uint8_t> &out) {
    switch (input.kind) {
    case TermInput::Kind::None:
        return;
    case TermInput::Kind::Char:
        if (input.value == Esc)
            translate_escape(more, out);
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

void KeyDecoder::translate_char(int ch, std::deque<std::uint8_t> &out) const {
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
    } else if (charset_.meta_sets_bit_8 && ch <= 0xFF && is_letter(ch & 0x7F)) {
        // A terminal that sends Alt-letter as the letter with bit 7 set; a Latin-1 letter
        // typed as such cannot be told apart there.
        out.push_back(0);
        out.push_back(*alt_scan_code(static_cast<char32_t>(ch & 0x7F)));
    } else if (!charset_.utf8) {
        if (ch <= 0xFF)
            out.push_back(static_cast<std::uint8_t>(ch));
    } else if (const auto byte = cp437_byte(static_cast<char32_t>(ch))) {
        out.push_back(*byte);
    }
}

void KeyDecoder::translate_escape(KeyInput &more, std::deque<std::uint8_t> &out) {
    TermInput after = more.next();
    // ESC after ESC: the first was pressed alone. A loop, not recursion, so that a pasted run
    // of any length cannot exhaust the stack where the compiler keeps the call.
    while (after.kind == TermInput::Kind::Char && after.value == Esc) {
        out.push_back(Esc);
        after = more.next();
    }
    if (after.kind == TermInput::Kind::None) {
        out.push_back(Esc);
        cut_off({}, more);
        return;
    }
    if (after.kind == TermInput::Kind::Char && after.value < 0x80 &&
        AltKeyLetters.find(static_cast<char>(after.value)) != std::string_view::npos) {
        out.push_back(0);
        out.push_back(*alt_scan_code(static_cast<char32_t>(after.value)));
        return;
    }
    if (after.kind == TermInput::Kind::Char) {
        switch (after.value) {
        case '[':
        case 'O':
            translate_unknown_sequence(static_cast<char>(after.value), more, out);
            return;
        case 'P':
            if (const TermInput rest = more.next();
                rest.kind == TermInput::Kind::Char && rest.value == '>') {
                read_version_answer(more);
                return;
            } else {
                out.push_back(Esc);
                out.push_back('P');
                pending_ = rest;
                return;
            }
        default:
            break;
        }
    }
    // tmux and GNU screen hold ESC back and send it with the next key as one Meta key; the
    // user pressed ESC, then that key.
    out.push_back(Esc);
    pending_ = after;
}

// A sequence that neither terminfo nor the table knows (Ctrl-Up, say) is swallowed whole
// rather than let its letters through as sound keys.
void KeyDecoder::translate_unknown_sequence(char introducer, KeyInput &more,
                                            std::deque<std::uint8_t> &out) {
    TermInput rest = more.next();
    // The terminal library has waited the escape delay for the known sequences; a link that
    // split this one gets that delay once more.
    if (rest.kind == TermInput::Kind::None)
        rest = more.next_within_delay();
    const bool printable =
        rest.kind == TermInput::Kind::Char && rest.value >= 0x20 && rest.value < 0x7F;
    if (!printable) {
        // ESC, then [ or O typed after it; the rest of a sequence, should it come late after
        // all, is dropped with it.
        out.push_back(Esc);
        if (introducer == 'O')
            out.push_back('O');
        cut_off(std::string(1, introducer), more);
        pending_ = rest;
        return;
    }
    if (introducer != '[')
        return;
    std::string sequence = "[";
    while (rest.kind == TermInput::Kind::Char && is_parameter(rest.value)) {
        sequence.push_back(static_cast<char>(rest.value));
        rest = more.next();
    }
    if (rest.kind == TermInput::Kind::None) {
        cut_off(std::move(sequence), more);
    } else if (sequence.starts_with("[?") && rest.kind == TermInput::Kind::Char &&
               rest.value == 'c') {
        device_attributes_seen_ = true; // the answer to the query sent after the version's
    } else if (sequence == "[" && rest.kind == TermInput::Kind::Char && rest.value == '[') {
        // The Linux console's F1-F5, ESC [ [ A-E: the letter is part of it.
        if (more.next().kind == TermInput::Kind::None)
            cut_off("[[", more);
    }
}

// The answer to the version query (XTVERSION), ESC P > | name(version) ESC \, once ESC P >
// has been read; it is no keys.
void KeyDecoder::read_version_answer(KeyInput &more) {
    constexpr std::size_t LongestAnswer = 256;
    std::string answer;
    int ch = 0;
    for (;;) {
        TermInput in = more.next();
        if (in.kind == TermInput::Kind::None)
            in = more.next_within_delay();
        if (in.kind != TermInput::Kind::Char)
            return;
        ch = in.value;
        if (ch == Esc || ch == '\a' || ch == 0x9C)
            break;
        if (answer.size() < LongestAnswer)
            answer.push_back(static_cast<char>(ch & 0xFF));
    }
    // What follows the ESC of the string terminator is its backslash.
    if (ch == Esc) {
        const TermInput end = more.next();
        if (!(end.kind == TermInput::Kind::Char && end.value == '\\'))
            pending_ = end;
    }
    if (!answer.starts_with('|'))
        return;
    terminal_version_ = answer.substr(1);
    if (alt_sends_escape_in(terminal_version_))
        charset_.meta_sets_bit_8 = false;
}

} // namespace host
