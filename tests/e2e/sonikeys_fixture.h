// What the scenarios against the real program share: a scratch directory to run it in, the
// files it reads, and a launch with the settings of a machine without a sound card.
#pragma once

#include "pty_harness.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A fresh directory under the system's temporary directory, removed with all it holds.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Writes a file of the given bytes; the name may hold any byte but '/' and NUL.
    void write(std::string_view name, std::string_view bytes) const;
    // The driver file the program loads; its bytes do not matter to the audio back end.
    void write_driver() const { write("CT-VOICE.DRV", std::string(16, '\x5a')); }

private:
    std::filesystem::path path_;
};

// A small valid Creative Voice File: header, one block of 8-bit samples, terminator.
std::string voc_file();

// The real program, run in `dir` with AUDIODEV=null, LANG=C.UTF-8 and TERM=xterm-256color;
// `env` adds to or replaces those.
Launch sonikeys(const ScratchDir &dir, std::vector<std::string> args = {},
                std::map<std::string, std::string> env = {});

// Waits until the board in the narrow display is drawn whole, from the title line to the
// status line.
bool wait_for_board(PtyHarness &term, std::chrono::milliseconds timeout = DefaultTimeout);
// The same for the wide display: labels down to row 24 at columns 1 and 41, no key panel.
bool wait_for_wide_board(PtyHarness &term, std::chrono::milliseconds timeout = DefaultTimeout);

inline constexpr std::string_view PanelHeading = "            SONIKEYS.EXE   III";

} // namespace e2e
