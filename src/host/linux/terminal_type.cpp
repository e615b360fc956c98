/*
 * Settles on a terminfo entry by trying names in turn and copying a few capabilities of each into
 * an Entry. TERM's own description wins unless it is missing or generic; otherwise the fallback
 * names are tried in order, and a direct-colour relative may then replace the one found.
 * choose_terminal_type() turns the Entry that is left into a TerminalType, whose empty `entry` is
 * how cannot_show_message() knows that no description was found.
 */
#include "host/linux/terminal_type.h"

#include <curses.h>
// term.h turns many short names (lines, columns, bell) into macros: it comes last, and this
// file names nothing after a capability.
#include <term.h>

#include <array>
#include <optional>
#include <string_view>

namespace host {

namespace {

constexpr std::array<const char *, 3> FallbackEntries = {"xterm-256color", "xterm", "ansi"};
// 16777216 colours, eight bits each of red, green and blue.
constexpr int DirectColours = 1 << 24;

struct Entry {
    bool generic = false;
    bool cursor_addressing = false;
    bool alternate_screen = false;
    bool wraps_at_last_column = false;
    int colour_count = 0;
};

// tigetstr() answers (char *)-1 for a name that is no string capability and null for an absent
// one; an empty string counts as absent here too.
bool has_string(const char *name) {
    const char *value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char *>(-1) && *value != '\0';
}

bool has_flag(const char *name) {
    return tigetflag(name) > 0;
}

// setupterm() without a current screen only reads the description; it is freed again so
// that newterm() later starts from nothing.
std::optional<Entry> read_entry(const std::string &name, int fd) {
    int status = 0;
    // With a status pointer to fill, setupterm() returns its error; given null it would print a
    // message and exit the program.
    if (name.empty() || setupterm(name.c_str(), fd, &status) != OK)
        return std::nullopt;
    TERMINAL *probe = cur_term;
    Entry entry;
    entry.generic = has_flag("gn");
    entry.cursor_addressing = has_string("cup");
    entry.alternate_screen = has_string("smcup") && has_string("rmcup");
    // With xenl the terminal holds the wrap back after the last column, so only am without it
    // counts.
    entry.wraps_at_last_column = has_flag("am") && !has_flag("xenl");
    // Negative when the description gives no number, which depth_of() maps to Mono.
    entry.colour_count = tigetnum("colors");
    del_curterm(probe);
    return entry;
}

ColourDepth depth_of(int colour_count) {
    if (colour_count >= DirectColours)
        return ColourDepth::TrueColour;
    if (colour_count >= 256)
        return ColourDepth::Palette256;
    if (colour_count >= 16)
        return ColourDepth::Sixteen;
    if (colour_count >= 8)
        return ColourDepth::Eight;
    return ColourDepth::Mono;
}

// Swaps one colour suffix for "-direct": "xterm-256color" and plain "xterm" both give
// "xterm-direct".
std::string direct_colour_name(const std::string &entry) {
    std::string base = entry;
    for (const char *suffix : {"-256color", "-88color", "-16color", "-color"})
        if (base.ends_with(suffix)) {
            base.resize(base.size() - std::string_view(suffix).size());
            break;
        }
    return base + "-direct";
}

// Kept within one row of 80 columns for TERM values of everyday length.
std::string fallback_note(const TerminalEnvironment &env, const std::string &entry) {
    const std::string used = "; used " + entry + ".\n";
    if (!env.term)
        return "SONIKEYS: TERM is not set" + used;
    if (env.term->empty())
        return "SONIKEYS: TERM is empty" + used;
    return "SONIKEYS: TERM=" + *env.term + " is unknown here" + used;
}

} // namespace

TerminalType choose_terminal_type(const TerminalEnvironment &env, int fd) {
    TerminalType type;
    type.term = env.term.value_or("");
    std::optional<Entry> entry = read_entry(type.term, fd);
    if (entry && !entry->generic) {
        type.entry = type.term;
    } else {
        // Drops a generic entry, so that it is not used when every fallback fails as well.
        entry.reset();
        for (const char *name : FallbackEntries) {
            entry = read_entry(name, fd);
            if (entry) {
                type.entry = name;
                type.fallback_note = fallback_note(env, type.entry);
                break;
            }
        }
    }
    if (!entry)
        return type;
    if (env.true_colour && entry->colour_count >= 8 && entry->colour_count < DirectColours) {
        // The same terminal described with direct colour (xterm-direct beside xterm-256color),
        // where this machine has one: ncurses sends red, green and blue only through such.
        const std::string direct = direct_colour_name(type.entry);
        // The replacement must place the cursor too, or the change would cost the board its
        // display for the sake of colour.
        if (std::optional<Entry> with_rgb = read_entry(direct, fd);
            with_rgb && with_rgb->colour_count >= DirectColours && with_rgb->cursor_addressing) {
            entry = with_rgb;
            type.entry = direct;
        }
    }
    type.can_place_cursor = entry->cursor_addressing;
    const bool screen_by_name = type.term.rfind("screen", 0) == 0;
    // tmux may also set a TERM that begins with "screen", so its own sign overrules the name.
    const bool gnu_screen = (env.inside_screen || screen_by_name) && !env.inside_tmux;
    type.alternate_screen = entry->alternate_screen && !gnu_screen;
    type.wraps_at_last_column = entry->wraps_at_last_column;
    type.colours = depth_of(entry->colour_count);
    return type;
}

std::string cannot_show_message(const TerminalType &type) {
    if (type.entry.empty())
        return "SONIKEYS: no terminal description could be found, not even for xterm; the "
               "board needs one that can place the cursor.\n";
    return "SONIKEYS needs a terminal that can place the cursor; TERM=" + type.term + " cannot.\n";
}

} // namespace host
