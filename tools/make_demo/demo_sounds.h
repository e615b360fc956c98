// The demo sounds: each one synthesised from nothing but arithmetic and written as the bytes
// of a voice file, the same bytes on every run; and the bank file that lists them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace demo {

constexpr const char *DemoBankName = "SONIKEYS demo";

struct DemoSound {
    std::string file_name;   // upper case 8.3
    std::string description; // at most 30 characters, for the bank file
    std::vector<std::byte> voc;
};

std::vector<DemoSound> make_demo_sounds();
// SOUND.<n> text for the sounds, with CR LF line ends; the sound directory line is empty
// so that the files are looked up in the current directory.
std::string bank_file_text(const std::string &bank_name, const std::vector<DemoSound> &sounds);

} // namespace demo
