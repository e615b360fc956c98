// The ten macros that outlive a run, and the text of the macro file that keeps them.
//
// SONIKEYS.MAC holds one macro a line, for users to read and mend in any editor:
//
//     <digit> <key>:<time> ... [length:<time>]      e.g.  3 a:0 b:45 c:120
//
// The digit 0-9 names the macro (the answer to the macro prompt); then up to eight keys, each
// a letter a-w or A-W with its time in hundredths of a second after the recording began, the
// times never decreasing; a full recording of eight keys ends with its length, which is not
// below the last key's time. Times are decimal, 0 to 8639999. Fields are parted by blanks
// or tabs; a line ends at LF, CR LF or CR. "3" alone is macro 3 with no keys. The first line
// that parses for a digit defines that macro; every other line is kept exactly as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macro {

constexpr std::size_t MacroCount = 10;
constexpr std::size_t MaxMacroSteps = 8;

struct MacroStep {
    std::uint8_t key = 0;
    std::int32_t time_cs = 0; // after the macro's start
    bool operator==(const MacroStep &) const = default;
};

struct Macro {
    std::vector<MacroStep> steps;
    std::optional<std::int32_t> length_cs; // set only for a full recording
    bool operator==(const Macro &) const = default;
};

struct NumberedMacro {
    int digit = 0;
    Macro macro;
};

// One line's macro, or nullopt when the line is not a macro line (the line end excluded).
std::optional<NumberedMacro> parse_macro_line(std::string_view line);
// The line that parse_macro_line reads back as the same macro, without a line end.
std::string format_macro_line(int digit, const Macro &macro);

class MacroBook {
public:
    // Replaces the book with the file's contents.
    void load(std::string_view bytes);
    // A file's contents (none counts) have been loaded since the book was made.
    bool loaded() const { return loaded_; }
    // The file's bytes: every line kept as it was read, except the lines of macros set since.
    std::string file_text() const;

    // The macro of a digit 0-9; empty when there is none.
    const Macro &macro(int digit) const;
    // Replaces the macro's line in place, or adds a line at the end.
    void set(int digit, Macro macro);

    // A file that exists but could not be read must not be written over: its macros would
    // be lost.
    void mark_file_unreadable() { file_unreadable_ = true; }
    bool file_unreadable() const { return file_unreadable_; }

private:
    struct Line {
        std::string text;
        std::string ending; // as read: "\r\n", "\n", "\r", or empty for a last line without one
        int digit = -1;     // the macro this line defines, -1 for a line kept as it is
    };
    std::string new_line_ending() const;

    std::vector<Line> lines_;
    std::array<Macro, MacroCount> macros_{};
    bool file_unreadable_ = false;
    bool loaded_ = false;
};

} // namespace macro
