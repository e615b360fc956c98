/*
 * Decides what a MIDI message plays, reads and edits the text of the binding file, and picks the
 * ports to connect to. keys_for_message filters by channel, looks for a binding of the message's
 * trigger and falls back on default_keys. parse_midi_map and set_binding_in_map share
 * trigger_of_line, so both agree on which trigger a line names. The functions work on text and
 * values handed to them and open no file or port themselves.
 */
#include "remote/midi_map.h"

#include "remote/key_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace remote {

namespace {

constexpr int FirstSlotNote = 36;
constexpr int SlotsPerCase = 23;
constexpr int AllSoundOff = 120;
constexpr int FunctionKeys = 10;
constexpr std::uint8_t ScanF1 = 0x3B;

std::vector<std::uint8_t> default_keys(const MidiMessage &message) {
    if (message.kind == MidiKind::NoteOn && message.value > 0) {
        // Notes 36 to 58 give a to w and 59 to 81 give A to W. Note 60 has index 24, so it plays
        // 'A' + 24 - 23 = 'B'. A note outside both ranges falls through to the empty result.
        const int index = message.number - FirstSlotNote;
        if (index >= 0 && index < SlotsPerCase)
            return {static_cast<std::uint8_t>('a' + index)};
        if (index >= SlotsPerCase && index < 2 * SlotsPerCase)
            return {static_cast<std::uint8_t>('A' + index - SlotsPerCase)};
    } else if (message.kind == MidiKind::Program && message.number < FunctionKeys) {
        // Programs count from 0 here: program 2 gives scan code 0x3D, which is F3.
        return {0, static_cast<std::uint8_t>(ScanF1 + message.number)};
    } else if (message.kind == MidiKind::Control && message.number == AllSoundOff) {
        // Its value is 0 by the MIDI standard: it has no press and no release.
        return {' '};
    }
    return {};
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return is taken off at the back, where a CR LF line leaves it once the text has
    // been cut at the line feed.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The text must be a number from end to end and lie within low and high, both included: for 0 to
// 127, "44" passes while "44x" and "128" do not.
std::optional<int> number_in(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<TriggerKind> trigger_kind_named(std::string_view word) {
    if (word == "note")
        return TriggerKind::Note;
    if (word == "cc")
        return TriggerKind::Control;
    if (word == "pc")
        return TriggerKind::Program;
    return std::nullopt;
}

std::string_view line_body(std::string_view line) {
    return trimmed(line.substr(0, line.find('#')));
}

// The trigger a binding line names, whether or not its key is good.
std::optional<Trigger> trigger_of_line(std::string_view line) {
    const std::vector<std::string_view> words = words_of(line_body(line));
    // Two words are enough, so that set_binding_in_map also finds and replaces a line such as
    // "note 44" or "note 44 nokey", which parse_midi_map reports as an error.
    if (words.size() < 2)
        return std::nullopt;
    const auto kind = trigger_kind_named(words[0]);
    const auto number = number_in(words[1], 0, 127);
    if (!kind || !number)
        return std::nullopt;
    return Trigger{*kind, *number};
}

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is defined for unsigned char values and EOF; a plain negative char would be outside
    // its range.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

std::optional<Trigger> trigger_of(const MidiMessage &message) {
    switch (message.kind) {
    case MidiKind::NoteOn:
        // A note-on of velocity 0 is MIDI's other way to say note-off, so it fires nothing.
        if (message.value > 0)
            return Trigger{TriggerKind::Note, message.number};
        break;
    case MidiKind::Control:
        if (message.value > 0)
            return Trigger{TriggerKind::Control, message.number};
        break;
    case MidiKind::Program:
        return Trigger{TriggerKind::Program, message.number};
    case MidiKind::NoteOff:
    case MidiKind::Other:
        break;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> keys_for_message(const MidiMessage &message, const MidiMap &map) {
    if (map.channel != 0 && message.channel != map.channel)
        return {};
    // A binding replaces the default and does not add to it. A controller of value 0 has no
    // trigger and goes straight to the defaults, which is how All Sound Off still reaches Space.
    if (const auto trigger = trigger_of(message))
        for (const MidiBinding &binding : map.bindings)
            if (binding.trigger == *trigger)
                return binding.codes;
    return default_keys(message);
}

void keep_last_keys(std::vector<std::uint8_t> &keys, std::size_t room) {
    std::size_t start = 0;
    // Steps by whole keys, so the result may be shorter than the room. With 97, 0, 0x3D, 98 and
    // room for 2, dropping 97 leaves three codes; the 0 and 0x3D then go together and 98 alone
    // stays.
    while (start < keys.size() && keys.size() - start > room)
        start += keys[start] == 0 ? 2 : 1;
    // A 0 at the very end without its scan code would carry `start` one past the end; min holds it
    // at the size.
    keys.erase(keys.begin(),
               keys.begin() + static_cast<std::ptrdiff_t>(std::min(start, keys.size())));
}

std::string trigger_text(const Trigger &trigger) {
    const char *word = trigger.kind == TriggerKind::Note      ? "note"
                       : trigger.kind == TriggerKind::Control ? "cc"
                                                              : "pc";
    return std::string(word) + " " + std::to_string(trigger.number);
}

// Errors do not stop the parse: a bad line is recorded with its number and trimmed text, and the
// lines after it still count. Blank and comment lines are numbered too, so the numbers match an
// editor's.
ParsedMap parse_midi_map(std::string_view text) {
    ParsedMap parsed;
    int line_number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further line feed, find gives npos and min turns it into the end of the text.
        // `at` then lies past the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        const std::string_view body = line_body(line);
        if (body.empty())
            continue;
        const std::vector<std::string_view> words = words_of(body);
        // A channel outside 1 to 16 is not taken here and goes on to the trigger check, where
        // "channel" is no trigger kind, so the line becomes an error. Of several good channel
        // lines the last one holds.
        if (words.size() == 2 && words[0] == "channel") {
            if (const auto channel = number_in(words[1], 1, 16)) {
                parsed.map.channel = *channel;
                continue;
            }
        }
        const auto trigger = trigger_of_line(line);
        // The word count is checked before words[2] is touched, and codes stay empty for any other
        // count. That makes the use of words[2] further down valid.
        const auto codes = words.size() == 3 ? key_codes_for_name(words[2]) : std::nullopt;
        if (!trigger || !codes) {
            parsed.errors.push_back({line_number, std::string(trimmed(line))});
            continue;
        }
        // A later line for the same trigger wins, as an option given twice does.
        auto same = std::find_if(parsed.map.bindings.begin(), parsed.map.bindings.end(),
                                 [&](const MidiBinding &b) { return b.trigger == *trigger; });
        MidiBinding binding{*trigger, std::string(words[2]), *codes};
        if (same != parsed.map.bindings.end())
            *same = std::move(binding);
        else
            parsed.map.bindings.push_back(std::move(binding));
    }
    return parsed;
}

// Setting note 44 to c in the two lines "note 44 k" and "note 44 b" leaves the one line "note 44
// c", where the first stood. The new line is written whole, so a comment behind the old binding
// goes with it.
std::string set_binding_in_map(std::string_view text, const Trigger &trigger,
                               std::string_view key_name) {
    const std::string line = trigger_text(trigger) + " " + std::string(key_name);
    // A new file has the line ends of SONIKEYS.MAC; an old one keeps its own.
    const bool crlf = text.empty() || text.find("\r\n") != std::string_view::npos;
    const std::string line_end = crlf ? "\r\n" : "\n";
    std::string out;
    bool replaced = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t found = text.find('\n', at);
        // `end` lies behind the line feed, so old_line carries its own line end and is copied byte
        // for byte.
        const std::size_t end = found == std::string_view::npos ? text.size() : found + 1;
        const std::string_view old_line = text.substr(at, end - at);
        at = end;
        const auto old_trigger = trigger_of_line(old_line);
        if (old_trigger && *old_trigger == trigger) {
            // Every line of the trigger but the first goes: the file says one thing.
            if (!replaced)
                out += line + line_end;
            replaced = true;
            continue;
        }
        out += old_line;
        // A last line without a line end gets one, or a binding added below would run on in the
        // same line.
        if (found == std::string_view::npos)
            out += line_end;
    }
    if (!replaced)
        out += line + line_end;
    return out;
}

bool connects_to_port(const PortFacts &port, std::string_view filter) {
    // These ports are out even if the filter names them: the board's own, those that cannot be
    // read and those marked as not for export.
    if (port.ours || !port.readable || port.no_export)
        return false;
    if (filter.empty())
        return port.kernel_client && port.has_card;
    const std::string wanted = lower(filter);
    return lower(port.client_name).find(wanted) != std::string::npos ||
           lower(port.port_name).find(wanted) != std::string::npos;
}

} // namespace remote
