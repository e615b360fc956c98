// What the scenarios against the real program share: a scratch directory to run it in, the
// files it reads, and a launch with the settings of a machine without a sound card.
#pragma once

#include "pty_harness.h"
#include "temp_directory.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A fresh directory under the system's temporary directory, removed with all it holds, with
// the few files the program's runs want.
class ScratchDir {
public:
    const std::filesystem::path &path() const { return directory_.path(); }
    // Writes a file of the given bytes; the name may hold any byte but '/' and NUL.
    void write(std::string_view name, std::string_view bytes) const;
    // The driver file the program loads; its bytes do not matter to the audio back end.
    void write_driver() const { write("CT-VOICE.DRV", std::string(16, '\x5a')); }
    void make_directory(std::string_view name) const;
    // The file's bytes; empty when it cannot be read.
    std::string read(std::string_view name) const;

private:
    support::TempDirectory directory_;
};

// A small valid Creative Voice File: header, one block of 8-bit samples, terminator.
std::string voc_file();

// A bank file's text: every line ends in CR LF, as DOS wrote them.
std::string bank_file(const std::vector<std::string> &lines);

// The real program, run in `dir` with AUDIODEV=null, LANG=C.UTF-8 and TERM=xterm-256color;
// `env` adds to or replaces those.
Launch sonikeys(const ScratchDir &dir, std::vector<std::string> args = {},
                std::map<std::string, std::string> env = {});

// A run with pipes for standard input, output and error, as in `printf a | sonikeys | cat`,
// in a session without a controlling terminal.
struct PipedRun {
    std::optional<ExitStatus> status; // nullopt: still running at the timeout, then killed
    std::string out;
    std::string err;
};
// Writes `input` to the program's standard input and closes it, then reads both outputs until
// the program ends.
PipedRun run_piped(const Launch &launch, std::string_view input,
                   std::chrono::milliseconds timeout = DefaultTimeout);

// Waits until the board in the narrow display is drawn whole, from the title line to the
// status line.
bool wait_for_board(PtyHarness &term, std::chrono::milliseconds timeout = DefaultTimeout);
// The narrow list and key panel, whatever the status line shows: after the help screen it
// keeps "[Press any key to continue]" on black until the sound under way has ended.
bool wait_for_narrow_list(PtyHarness &term, std::chrono::milliseconds timeout = DefaultTimeout);
// The same for the wide display: labels down to row 24 at columns 1 and 41, no key panel.
bool wait_for_wide_board(PtyHarness &term, std::chrono::milliseconds timeout = DefaultTimeout);

inline constexpr std::string_view PanelHeading = "            SONIKEYS.EXE   III";

// The one line on standard error of a run with no terminal at all.
inline const std::string NoTerminalNote =
    "SONIKEYS: no terminal to draw on: keys are read from standard input, and the board ends "
    "with it once the sound is over (ssh -t gives it a terminal).\n";

// A text expected at a screen position; blanks stand for cells that must be empty.
struct TextAt {
    int row;
    int col;
    std::string text;
};
bool shows(const PtyHarness &term, const TextAt &at);
// Waits until every text stands at its place: with the whole set awaited, a frame that is
// still arriving cannot pass for the one the test asked for.
bool wait_for_texts(PtyHarness &term, const std::vector<TextAt> &texts,
                    std::chrono::milliseconds timeout = DefaultTimeout);

// The status line's notice of a sound that plays.
inline std::string playing_notice(std::string_view file_name) {
    return "Playing sound [" + std::string(file_name) + "] ...";
}
// Whether the row that the harness watches has shown `text` since it began to watch it.
bool has_shown(const PtyHarness &term, std::string_view text);
// Waits for the bell, which ncurses rings with the terminal's bel (^G on an xterm), in what
// the program wrote after `from` bytes of output.
bool wait_for_bell(PtyHarness &term, std::size_t from,
                   std::chrono::milliseconds timeout = DefaultTimeout);

} // namespace e2e
