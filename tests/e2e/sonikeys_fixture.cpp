/*
 * Runs the program under test in a throwaway directory and tells when its screen is ready. A
 * scenario fills a ScratchDir with files, passes it to sonikeys() for a Launch with that directory
 * as working directory, starts a PtyHarness from it and then polls with one of the two board
 * waits. The directory must outlive the run, since its destructor deletes the files.
 */
#include "sonikeys_fixture.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace e2e {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonikeys-e2e-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so the path can be taken only after the
    // call.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code remove_all reports failure instead of throwing, which in a destructor
    // would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / std::string(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, as writing to an unopened stream leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + std::string(name));
    }
}

std::string voc_file() {
    std::string voc = "Creative Voice File\x1a";
    // The explicit length keeps the bytes after the embedded NUL.
    voc += std::string("\x1a\x00\x0a\x01\x29\x11", 6); // header size 26, version 1.10, check
    const std::string samples(64, '\x80');
    // 64 samples give 66, stored low byte first in three bytes: 42 00 00 in hex.
    const auto length = samples.size() + 2; // rate byte and packing byte come first
    voc += '\x01';                          // sound data block
    voc += static_cast<char>(length & 0xFF);
    voc += static_cast<char>((length >> 8) & 0xFF);
    voc += '\0';
    voc += static_cast<char>(0x83); // 256 - 1000000 / 8000 Hz
    voc += '\0';                    // 8-bit unpacked
    voc += samples;
    voc += '\0'; // terminator
    return voc;
}

Launch sonikeys(const ScratchDir &dir, std::vector<std::string> args,
                std::map<std::string, std::string> env) {
    Launch launch;
    // Lets a sanitizer build or an installed binary stand in for the one built here.
    const char *override_binary = std::getenv("SONIKEYS_E2E_BINARY");
    launch.program = override_binary != nullptr ? override_binary : SONIKEYS_BINARY;
    launch.args = std::move(args);
    launch.env = {
        {"TERM",     "xterm-256color"},
        {"LANG",     "C.UTF-8"       },
        {"AUDIODEV", "null"          }
    };
    // Applied after the defaults, so the caller's value wins.
    for (auto &[name, value] : env) {
        launch.env[name] = value;
    }
    // LC_ALL and LC_CTYPE take precedence over LANG.
    launch.unset_env = {"LC_ALL", "LC_CTYPE", "SONIKEYS_MEMORY"};
    launch.cwd = dir.path();
    return launch;
}

bool wait_for_board(PtyHarness &term, std::chrono::milliseconds timeout) {
    // A frame reaches the pty in pieces, top row first: wait for its last rows as well.
    return term.wait_until(
        [](const PtyHarness &t) {
            return t.row_text(1).rfind("SOUND BANK # ", 0) == 0 &&
                   t.text(3, 40, static_cast<int>(PanelHeading.size())) == PanelHeading &&
                   t.text(17, 40, 22) == "  ESC    Exits program" && t.text(24, 1, 2) == "w:" &&
                   t.text(24, 21, 2) == "W:" && t.cell(25, 80).bg == 6;
        },
        timeout);
}

bool wait_for_wide_board(PtyHarness &term, std::chrono::milliseconds timeout) {
    return term.wait_until(
        [](const PtyHarness &t) {
            // The heading must be gone as well, so a narrow panel still on screen does not pass.
            return t.text(24, 1, 2) == "w:" && t.text(24, 41, 2) == "W:" &&
                   t.text(3, 40, static_cast<int>(PanelHeading.size())) != PanelHeading;
        },
        timeout);
}

} // namespace e2e
