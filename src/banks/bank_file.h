// Bank files SOUND.<n>: a bank name, a sound directory and up to 46 "file;description"
// lines read as a DOS text file, and the loading of a bank by number into the sound table.
#pragma once

#include "base/program_state.h"
#include "base/short_string.h"
#include "base/system.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace banks {

constexpr std::size_t BankLineMax = 255;
constexpr char EndOfText = 26;
// Forty-eight lines of 255 characters fill 12,336 bytes; what lies past this is not read, so
// that a huge or sparse file costs no more than a real bank.
constexpr std::size_t BankFileMaxBytes = 65536;

struct BankEntry {
    base::ShortString<12> file_name;
    base::ShortString<30> description;
    std::int16_t semicolon_position = 0; // 1-based within the line, 0 when there is none
};

struct BankContents {
    base::ShortString<15> name;
    base::DirectoryString directory;
    std::vector<BankEntry> entries; // entry line k fills slot k; at least one, at most 46
};

// Reads a bank file's bytes by the rules of a DOS text file: a line ends at CR (a LF right
// after it belongs to that end), a lone LF is an ordinary character, code 26 ends the text.
BankContents parse_bank(std::string_view bytes);

// "SOUND." followed by the number in decimal.
std::string bank_file_name(std::uint8_t number);

// The run time's report of a failed bank-file operation, e.g. "Runtime error 005 at ...".
std::string runtime_error_report(int number, std::string_view location);

// True when the file system holds an entry of that name, whatever kind of entry it is.
bool EXISTS(host::FileSystem &files, std::string_view FILENAME);

// Makes bank A the current bank and redraws the list; 0 is the auto-defined bank. A bank
// file that exists but cannot be read ends the program as a run-time error.
void CHANGEBANK(base::System &sys, std::uint8_t A);

// CHANGEBANK for a key pressed while the board runs: a bank file that is missing or cannot
// be read changes nothing and gives false, so that one wrong key does not end the board.
bool change_bank_if_readable(base::System &sys, std::uint8_t A);

} // namespace banks
