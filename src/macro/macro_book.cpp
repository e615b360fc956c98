/*
 * Turns the text of a macro file into ten macros and back without disturbing lines it does not
 * have to rewrite. load splits the bytes into lines and tries parse_macro_line on each; a Line
 * keeps its text, its ending and the digit it defines, so file_text can join them into the same
 * bytes again. set replaces a macro and, through format_macro_line, the text of its line, which
 * keeps macros_ and lines_ in step.
 */
#include "macro/macro_book.h"

#include "base/program_state.h"
#include "macro/day_time.h"

#include <algorithm>
#include <charconv>

namespace macro {

namespace {

constexpr std::string_view LengthField = "length";
// Seven digits are enough for 8639999 and cannot overflow an int32, which is why the result of
// from_chars needs no check.
constexpr std::size_t MaxTimeDigits = 7;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_macro_key(char c) {
    return base::slot_for_key(static_cast<std::uint8_t>(c)) != 0;
}

// The fields are views into `line`, so its characters must outlive them. A blank line gives no
// fields.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !is_blank(line[pos]))
            ++pos;
        if (pos > start)
            fields.push_back(line.substr(start, pos - start));
    }
    return fields;
}

// Plain decimal digits only: no sign, no blanks, nothing a user could misread.
std::optional<std::int32_t> parse_time(std::string_view text) {
    if (text.empty() || text.size() > MaxTimeDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // Seven digits reach 9999999, so the day's limit needs a test of its own.
    if (value >= CentisecondsPerDay)
        return std::nullopt;
    return value;
}

} // namespace

// One bad field refuses the whole line, so a macro is never loaded in part. "3 a:0 b:45" gives
// digit 3 with two steps, while "3 a:45 b:0" gives nothing.
std::optional<NumberedMacro> parse_macro_line(std::string_view line) {
    const std::vector<std::string_view> fields = fields_of(line);
    if (fields.empty() || fields[0].size() != 1 || fields[0][0] < '0' || fields[0][0] > '9')
        return std::nullopt;
    NumberedMacro result;
    result.digit = fields[0][0] - '0';
    Macro &macro = result.macro;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = field.substr(0, colon);
        const std::optional<std::int32_t> time_cs = parse_time(field.substr(colon + 1));
        if (!time_cs)
            return std::nullopt;
        const std::int32_t last_cs = macro.steps.empty() ? 0 : macro.steps.back().time_cs;
        if (name == LengthField) {
            // The length has to be the last field, but it may follow any number of keys up to the
            // limit, even none.
            if (i + 1 != fields.size() || *time_cs < last_cs)
                return std::nullopt;
            macro.length_cs = *time_cs;
        } else if (name.size() == 1 && is_macro_key(name[0])) {
            if (macro.steps.size() == MaxMacroSteps || *time_cs < last_cs)
                return std::nullopt;
            macro.steps.push_back(MacroStep{static_cast<std::uint8_t>(name[0]), *time_cs});
        } else {
            return std::nullopt;
        }
    }
    return result;
}

// The digit must be 0 to 9. Times and the number of steps are not checked here: a macro that
// breaks the parser's rules gives a line that the next load keeps as plain text.
std::string format_macro_line(int digit, const Macro &macro) {
    std::string line(1, static_cast<char>('0' + digit));
    for (const MacroStep &step : macro.steps)
        line +=
            " " + std::string(1, static_cast<char>(step.key)) + ":" + std::to_string(step.time_cs);
    if (macro.length_cs)
        line += " " + std::string(LengthField) + ":" + std::to_string(*macro.length_cs);
    return line;
}

void MacroBook::load(std::string_view bytes) {
    lines_.clear();
    macros_ = {};
    file_unreadable_ = false;
    loaded_ = true;
    std::array<bool, MacroCount> defined{};
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Without a further line end the search gives npos, which min() turns into the end of the
        // bytes; the last line then has an empty ending.
        const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        std::size_t next = end;
        if (next < bytes.size())
            next +=
                (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
        Line line{std::string(bytes.substr(pos, end - pos)),
                  std::string(bytes.substr(end, next - end)), -1};
        const std::optional<NumberedMacro> parsed = parse_macro_line(line.text);
        if (parsed) {
            const auto digit = static_cast<std::size_t>(parsed->digit);
            // A second line for the same digit keeps -1, so set() never rewrites it and the first
            // one stays in force.
            if (!defined[digit]) {
                defined[digit] = true;
                macros_[digit] = parsed->macro;
                line.digit = parsed->digit;
            }
        }
        lines_.push_back(std::move(line));
        pos = next;
    }
}

std::string MacroBook::file_text() const {
    std::string text;
    for (const Line &line : lines_)
        text += line.text + line.ending;
    return text;
}

const Macro &MacroBook::macro(int digit) const {
    return macros_.at(static_cast<std::size_t>(digit));
}

// New lines follow the file's own line ends; a new file gets DOS ones, like the bank files.
std::string MacroBook::new_line_ending() const {
    for (const Line &line : lines_)
        if (!line.ending.empty())
            return line.ending;
    return "\r\n";
}

void MacroBook::set(int digit, Macro macro) {
    std::string text = format_macro_line(digit, macro);
    // The text is made before the macro is moved from. at() throws on a digit out of range before
    // any line has changed.
    macros_.at(static_cast<std::size_t>(digit)) = std::move(macro);
    for (Line &line : lines_) {
        if (line.digit == digit) {
            line.text = std::move(text);
            return;
        }
    }
    const std::string ending = new_line_ending();
    // A last line without an end gets one first, or the new macro would run on from its text: "3
    // a:0" followed by macro 4 becomes two lines, both ending in CR LF if the file had no line end
    // at all.
    if (!lines_.empty() && lines_.back().ending.empty())
        lines_.back().ending = ending;
    lines_.push_back(Line{std::move(text), ending, digit});
}

} // namespace macro
