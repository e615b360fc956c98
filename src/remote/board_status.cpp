/*
 * Gathers what a board is doing into a BoardStatus, carries it as a single line of text and turns
 * it into forms for people and scripts. read_board_status fills the part that the program state
 * and the driver know; process id, start time, directory and MIDI text are left for its caller to
 * set. encode_status writes the fields in a fixed order with tabs between them, and decode_status
 * takes them back by index, so the two must change together. status_line, status_json and list_row
 * work from the struct alone.
 */
#include "remote/board_status.h"

#include "base/program_state.h"
#include "voice/driver_port.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace remote {

namespace {

constexpr char FieldSeparator = '\t';
constexpr std::size_t FieldCount = 10;

// A raw tab would split a field in two and a raw line feed would end the answer line early, so
// both go out as a backslash and a letter. The backslash itself is doubled, or a directory name
// holding a backslash and a "t" would come back with a tab in it.
void append_escaped(std::string &out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps on to the letter after the backslash. A backslash that ends the field has none,
        // and the whole status is then refused.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12x" leaves `end` short of the text's end and gives nullopt.
template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Inverts play_state_name by trying the listed states, so a new state must be added to this list
// too, or decode_status will refuse a status that carries it.
std::optional<PlayState> play_state_named(std::string_view name) {
    for (const PlayState state :
         {PlayState::Stopped, PlayState::Playing, PlayState::Paused, PlayState::Repeating})
        if (play_state_name(state) == name)
            return state;
    return std::nullopt;
}

void append_json_string(std::string &out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // The board's names are DOS bytes, not UTF-8: each is given as its own code point.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

void read_board_status(base::System &sys, BoardStatus &status) {
    const base::ProgramState &st = sys.state;
    status.bank = st.SOUNDBANK;
    status.bank_name = st.SOUNDBANKNAME.str();
    status.recording = st.MACRORECORD;
    // A status word of 0 means that no sound is under way. Bank and recording are already set by
    // now, so a stopped board still reports them, while key and file are cleared in case the
    // caller reuses the struct.
    if (st.VOCSTATUSWORD.load() == 0) {
        status.state = PlayState::Stopped;
        status.key = 0;
        status.file.clear();
        return;
    }
    // Pause is asked first: a repeating sound that is paused is reported as paused.
    if (st.PAUSE)
        status.state = PlayState::Paused;
    else if (sys.driver.in_endless_repeat())
        status.state = PlayState::Repeating;
    else
        status.state = PlayState::Playing;
    status.key = static_cast<char>(st.SOUNDNUMBER);
    const int slot = base::slot_for_key(st.SOUNDNUMBER);
    // Slot 0 stands for a key without a slot; the key is still reported, with an empty file name.
    status.file = slot != 0 ? st.FILENAME[static_cast<std::size_t>(slot)].str() : "";
}

// encode_status sends these words and decode_status looks them up again, so changing one changes
// what boards and clients say to each other.
std::string_view play_state_name(PlayState state) {
    switch (state) {
    case PlayState::Playing:
        return "playing";
    case PlayState::Paused:
        return "paused";
    case PlayState::Repeating:
        return "repeating";
    case PlayState::Stopped:
        break;
    }
    return "stopped";
}

std::string encode_status(const BoardStatus &status) {
    std::string out;
    // The order here is the format: decode_status reads the same positions, and FieldCount must
    // grow with the list. A key of 0 is sent as an empty field.
    const std::string fields[FieldCount] = {
        std::to_string(status.pid),
        std::to_string(status.started_ns),
        status.directory,
        std::to_string(status.bank),
        status.bank_name,
        std::string(play_state_name(status.state)),
        status.key != 0 ? std::string(1, status.key) : std::string(),
        status.file,
        status.recording ? "1" : "0",
        status.midi,
    };
    for (std::size_t i = 0; i < FieldCount; ++i) {
        if (i > 0)
            out += FieldSeparator;
        append_escaped(out, fields[i]);
    }
    return out;
}

std::optional<BoardStatus> decode_status(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        // Splitting at raw tabs works because append_escaped leaves none inside a field. The field
        // is unescaped only after the cut, and an empty one between two tabs still counts.
        const std::size_t end = text.find(FieldSeparator, at);
        const auto field =
            unescaped(text.substr(at, end == std::string_view::npos ? text.npos : end - at));
        if (!field)
            return std::nullopt;
        fields.push_back(*field);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    if (fields.size() != FieldCount)
        return std::nullopt;
    BoardStatus status;
    const auto pid = number<std::int64_t>(fields[0]);
    const auto started = number<std::int64_t>(fields[1]);
    const auto bank = number<int>(fields[3]);
    const auto state = play_state_named(fields[5]);
    // One bad field refuses the whole status, so a caller gets either a complete BoardStatus or
    // nullopt. The key may be empty or one character, and recording must be exactly "0" or "1".
    if (!pid || !started || !bank || !state || fields[6].size() > 1 ||
        (fields[8] != "0" && fields[8] != "1"))
        return std::nullopt;
    status.pid = *pid;
    status.started_ns = *started;
    status.directory = fields[2];
    status.bank = *bank;
    status.bank_name = fields[4];
    status.state = *state;
    status.key = fields[6].empty() ? 0 : fields[6][0];
    status.file = fields[7];
    status.recording = fields[8] == "1";
    status.midi = fields[9];
    return status;
}

std::string status_line(const BoardStatus &status) {
    std::string line = "bank " + std::to_string(status.bank) + " \"" + status.bank_name + "\": ";
    line += play_state_name(status.state);
    if (status.key != 0)
        line += std::string(" ") + status.key + " " + status.file;
    if (status.recording)
        line += ", recording a macro";
    // The whole reason, and how to get MIDI, is in the JSON form and the man page.
    if (status.midi.rfind("off: no ALSA sequencer", 0) == 0)
        line += ", no MIDI";
    return line;
}

std::string status_json(const BoardStatus &status) {
    std::string out = "{\"pid\":" + std::to_string(status.pid) + ",\"directory\":";
    append_json_string(out, status.directory);
    out += ",\"bank\":" + std::to_string(status.bank) + ",\"bank_name\":";
    append_json_string(out, status.bank_name);
    out += ",\"state\":";
    append_json_string(out, play_state_name(status.state));
    out += ",\"key\":";
    if (status.key != 0)
        append_json_string(out, std::string(1, status.key));
    else
        out += "null";
    out += ",\"file\":";
    // Depends on the key, not on the name: a stopped board gives null, while a key without a slot
    // gives an empty string.
    if (status.key != 0)
        append_json_string(out, status.file);
    else
        out += "null";
    out += std::string(",\"recording\":") + (status.recording ? "true" : "false");
    out += ",\"midi\":";
    append_json_string(out, status.midi);
    out += "}";
    return out;
}

// Bank number and quoted name share the third column: process 812 in /srv/kit gives 812, /srv/kit,
// bank 2 "Kit two" and playing.
std::string list_row(const BoardStatus &status) {
    return std::to_string(status.pid) + "\t" + status.directory + "\tbank " +
           std::to_string(status.bank) + " \"" + status.bank_name + "\"\t" +
           std::string(play_state_name(status.state));
}

} // namespace remote
