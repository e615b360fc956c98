// The terminal types the scenarios run under: what xterm, GNU screen, tmux and the Linux
// console announce, and one this machine has no entry for (ssh from kitty brings it), which
// the board draws with a built-in xterm description. libvterm reads back what each one's
// terminfo entry makes the board send.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

inline const std::vector<std::string> TerminalTypes = {"xterm-256color", "xterm", "screen",
                                                       "tmux-256color",  "linux", "xterm-kitty"};

// The test's name for a type: GoogleTest allows letters, digits and '_' only.
inline std::string type_test_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

} // namespace e2e
