/*
 * Reads the program's arguments in two separate ways. CHECKPARAMETERS handles the slash options:
 * it puts defaults into the program state, lets the arguments overwrite them in order, and reports
 * through STOPSCREEN and FULLSTOP how the scan ended. parameter_error_line looks for the same
 * first error without touching the state, so that write_parameter_error_record can write the
 * message to a second console when the first does not show it. parse_client_command handles the
 * double-dash options for talking to a running board and only fills a ClientParse, without acting
 * on it.
 */
#include "control/command_line.h"

#include "base/program_state.h"
#include "host/file_system.h"
#include "screen/text_console.h"
#include "voice/voice_driver.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace control {

namespace {

constexpr std::uint16_t DefaultInterrupt = 7;
constexpr std::uint16_t DefaultAddress = 220; // decimal, as the old default was
constexpr std::int32_t DecimalMax = 2147483647;

bool is_help_request(std::string_view arg) {
    return arg == "/?" || arg == "?" || arg == "H" || arg == "h" || arg == "--help" || arg == "-h";
}

// Help forms such as "?" and "--help" also lack the slash, so callers must test is_help_request
// first.
bool is_parameter_error(std::string_view arg) {
    return arg.empty() || arg.front() != '/';
}

std::string parameter_error_text(std::string_view arg) {
    return "Parameter error: " + std::string(arg);
}

// Only the part that fits one row is compared; rfind with position 0 is a starts-with test, so
// what follows in the row does not matter.
bool console_shows(const screen::TextConsole &console, std::string_view line) {
    const std::string_view first_row = line.substr(0, screen::Columns);
    for (int row = 1; row <= screen::Rows; ++row)
        if (console.row_text(row).rfind(first_row, 0) == 0)
            return true;
    return false;
}

int digit_value(char c, bool hexadecimal) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hexadecimal && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (hexadecimal && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Each text fills one 80-column row exactly, so the cursor wraps without a line end.
constexpr std::array<std::string_view, 5> OptionRows = {
    "   /Ddir      Sound Files Directory other that current       {current directory}",
    "   /Cdir      CT-VOICE.DRV Directory                         {current directory}",
    "   /In        SB Interrupt Number (2, 3, 5 or 7)                             {7}",
    "   /Annn      SB I/O Address in Hex (DO NOT include an H or $)             {220}",
    "   /Bn        Sound Bank                                                     {0}",
};

// The Linux forms of the help request also list what this board has beyond the DOS one.
constexpr std::string_view LinuxHelpRows[] = {
    "Beside them, for a board that is running (man sonikeys tells more):",
    "   --send KEYS   play keys (a-w A-W SPACE ENTER BKSPC TAB F1-F10 CTRL-F1 0-9)",
    "   --status      bank and what plays; --json as JSON, --follow at every change",
    "   --list        the running boards; --to PID|DIR picks the board to talk to",
    "   exit codes    0 done, 64 usage, 75 no board, 76 refused, 77 unsafe folder",
    "   Alt-M         learns a MIDI pad; SONIKEYS_MIDI=none turns MIDI off",
};

bool is_linux_help_request(const std::string &arg) {
    return arg == "--help" || arg == "-h";
}

void write_help_listing(screen::TextConsole &con, bool linux_rows) {
    con.TEXTCOLOR(screen::LIGHTBLUE);
    con.writeln("For Sound Blaster versions 1.0, 1.5, and 2.0 | Sound Blaster Pro/ASP compatible");
    con.writeln();
    con.TEXTCOLOR(screen::WHITE);
    con.write("Valid parameters:  ");
    con.TEXTCOLOR(screen::YELLOW);
    con.writeln("SONIKEYS [[/Ddir][/Cdir][/In][/Annn][/Bn] | [/? | ?]]");
    con.TEXTCOLOR(screen::LIGHTGREEN);
    for (const std::string_view row : OptionRows)
        con.write(row);
    con.writeln("   /?  /H     Help Listing");
    con.TEXTCOLOR(screen::WHITE);
    con.writeln();
    con.writeln("         Example:  SONIKEYS /Dc:\\sb\\samples\\ /Cc:\\sb\\drv\\ /I7 /A220 /B1");
    con.writeln();
    con.writeln("        The last \"\\\" is neccessary in the Sound and CT-VOICE directory!");
    con.writeln();
    if (!linux_rows)
        return;
    for (const std::string_view row : LinuxHelpRows)
        con.writeln(row);
    con.writeln();
}

// Either slash counts as a separator already there. An empty directory becomes the separator
// alone.
template <std::size_t Max> void end_with_separator(base::ShortString<Max> &directory) {
    if (directory.empty() || (directory.back() != '\\' && directory.back() != '/'))
        directory = directory + std::string(1, DirectorySeparator);
}

} // namespace

// Accepts an optional sign, an optional $ for hexadecimal, then digits to the end of the text.
// "220" gives 220 and "$220" gives 544. On failure the result is 0 and code is the 1-based
// position of the bad character: "22x" sets code to 3.
std::int32_t parse_number(std::string_view value, std::int16_t &code) {
    std::size_t i = 0;
    auto fail_at = [&code](std::size_t position) {
        code = static_cast<std::int16_t>(position + 1);
        return std::int32_t{0};
    };
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    const bool hexadecimal = i < value.size() && value[i] == '$';
    if (hexadecimal)
        ++i;
    // No digits at all is a failure just past the end: an empty value gives code 1, a lone "-"
    // gives 2.
    if (i >= value.size())
        return fail_at(i);
    std::uint32_t magnitude = 0;
    for (; i < value.size(); ++i) {
        const int digit = digit_value(value[i], hexadecimal);
        if (digit < 0)
            return fail_at(i);
        const auto d = static_cast<std::uint32_t>(digit);
        if (hexadecimal) {
            // Occupied top four bits would be shifted out by another digit, so a ninth significant
            // digit fails; leading zeros cost nothing.
            if ((magnitude >> 28) != 0)
                return fail_at(i);
            magnitude = (magnitude << 4) | d;
        } else {
            // Tests magnitude * 10 + d against the limit without computing it. At 214748364 a
            // digit 7 passes, since (2147483647 - 7) / 10 is 214748364, but an 8 lowers the
            // quotient to 214748363 and fails.
            if (magnitude > (static_cast<std::uint32_t>(DecimalMax) - d) / 10)
                return fail_at(i);
            magnitude = magnitude * 10 + d;
        }
    }
    code = 0;
    // Negating as unsigned wraps without overflow, so "-1" becomes 0xFFFFFFFF and then -1;
    // "$FFFFFFFF" gives -1 as well.
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

// Must judge arguments in the same order as CHECKPARAMETERS: whichever comes first, help request
// or error, decides, and later arguments are not looked at.
std::optional<std::string> parameter_error_line(const std::vector<std::string> &args) {
    for (const std::string &arg : args) {
        if (is_help_request(arg))
            return std::nullopt;
        if (is_parameter_error(arg))
            return parameter_error_text(arg);
    }
    return std::nullopt;
}

bool write_parameter_error_record(const std::vector<std::string> &args,
                                  const screen::TextConsole &console, screen::TextConsole &record) {
    const std::optional<std::string> line = parameter_error_line(args);
    if (!line || console_shows(console, *line))
        return false;
    record.TEXTBACKGROUND(screen::BLACK);
    record.TEXTCOLOR(screen::WHITE);
    record.writeln(*line);
    record.writeln();
    record.writeln(UseParameterHint);
    return true;
}

// STOPSCREEN and FULLSTOP tell the outcomes apart: true and false after a full scan, false and
// true after a help request, both false after a parameter error. Options before the one that ended
// the scan have already taken effect.
void CHECKPARAMETERS(base::System &sys, const std::vector<std::string> &args) {
    base::ProgramState &st = sys.state;
    screen::TextConsole &con = sys.console;
    st.STOPSCREEN = false;
    st.FULLSTOP = false;
    con.WINDOW(1, 1, 80, 25);
    con.TEXTBACKGROUND(screen::BLACK);
    con.TEXTCOLOR(screen::WHITE);
    con.CLRSCR();
    con.TEXTCOLOR(screen::LIGHTCYAN);
    con.writeln("SONIKEYS.EXE  III");
    con.writeln();
    con.TEXTCOLOR(screen::WHITE);

    // Defaults go in before the scan so that an option can overwrite them; of a repeated option
    // the last one wins.
    const std::string current = sys.files.current_directory();
    st.SOUNDDIRECTORY = current;
    st.CTVOICEDIRECTORY = current;
    st.SOUNDBANK = 0;
    st.SBINTER = DefaultInterrupt;
    st.SBADDR = DefaultAddress;

    for (const std::string &arg : args) {
        if (is_help_request(arg)) {
            write_help_listing(con, is_linux_help_request(arg));
            st.STOPSCREEN = false;
            st.FULLSTOP = true;
            return;
        }
        if (is_parameter_error(arg)) {
            con.writeln(parameter_error_text(arg));
            // The old board left the directories without their separator here, so the run
            // that "goes on" could never find the driver file; they get it all the same.
            end_with_separator(st.SOUNDDIRECTORY);
            end_with_separator(st.CTVOICEDIRECTORY);
            st.STOPSCREEN = false;
            st.FULLSTOP = false;
            return;
        }
        // A lone "/" has no letter, and substr(2) would throw on it. A bare "/D" passes with an
        // empty value.
        if (arg.size() < 2)
            continue;
        const std::string_view value = std::string_view(arg).substr(2);
        switch (arg[1]) {
        case 'D':
        case 'd':
            st.SOUNDDIRECTORY = value;
            break;
        case 'C':
        case 'c':
            st.CTVOICEDIRECTORY = value;
            break;
        case 'I':
        case 'i':
            st.SBINTER = static_cast<std::uint16_t>(parse_number(value, st.CODE));
            if (st.VOCDRIVERINSTALLED)
                voice::VOCINT(sys.driver, st.SBINTER);
            break;
        case 'A':
        case 'a':
            st.SBADDR = static_cast<std::uint16_t>(parse_number(value, st.CODE));
            if (st.VOCDRIVERINSTALLED)
                voice::VOCPORT(sys.driver, st.SBADDR);
            break;
        case 'B':
        case 'b':
            // Keeps the low eight bits, so /B257 stores 1.
            st.SOUNDBANK = static_cast<std::uint8_t>(parse_number(value, st.CODE));
            break;
        default: // X and every unknown letter: accepted without effect
            break;
        }
    }
    // FINDFILES joins the directory and the file pattern directly, so the separator has to be
    // there.
    end_with_separator(st.SOUNDDIRECTORY);
    end_with_separator(st.CTVOICEDIRECTORY);
    st.STOPSCREEN = true;
    st.FULLSTOP = false;
}

namespace {

bool is_client_option(const std::string &arg) {
    return arg == "--send" || arg == "--status" || arg == "--list" || arg == "--to" ||
           arg == "--json" || arg == "--follow";
}

} // namespace

ClientParse parse_client_command(const std::vector<std::string> &args) {
    ClientParse parse;
    // One client option anywhere makes the whole line a client command, which then refuses slash
    // options.
    if (std::none_of(args.begin(), args.end(), is_client_option))
        return parse;
    parse.is_client = true;
    remote::ClientCommand &command = parse.command;
    int kinds = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool takes_value = arg == "--send" || arg == "--to";
        // Checked before ++i reads the value. The value is taken whatever it looks like: in
        // "--send --status" the keys are "--status".
        if (takes_value && i + 1 == args.size()) {
            parse.error = arg + " needs a value";
            return parse;
        }
        if (arg == "--send") {
            command.kind = remote::ClientCommand::Kind::Send;
            command.keys = args[++i];
            // Counts repeats too, so two --send options fail the test below just as --send with
            // --list does.
            ++kinds;
        } else if (arg == "--status") {
            command.kind = remote::ClientCommand::Kind::Status;
            ++kinds;
        } else if (arg == "--list") {
            command.kind = remote::ClientCommand::Kind::List;
            ++kinds;
        } else if (arg == "--to") {
            command.to = args[++i];
        } else if (arg == "--json") {
            command.json = true;
        } else if (arg == "--follow") {
            command.follow = true;
        } else {
            parse.error = "\"" + arg + "\" cannot go with --send, --status or --list";
            return parse;
        }
    }
    // Checked after the loop so that the order of options does not matter, as in "--json
    // --status". The count comes first because kind means something only once an option has set
    // it.
    if (kinds != 1)
        parse.error = "give one of --send KEYS, --status and --list";
    else if ((command.json || command.follow) &&
             command.kind != remote::ClientCommand::Kind::Status)
        parse.error = "--json and --follow go with --status";
    else if (!command.to.empty() && command.kind == remote::ClientCommand::Kind::List)
        parse.error = "--to goes with --send or --status";
    return parse;
}

} // namespace control
