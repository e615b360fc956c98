/*
 * Turns a bank number into a filled sound table: the number gives a file name, the file is read
 * into memory up to a cap, the bytes are parsed into a BankContents, and that is copied into the
 * program state before the list is redrawn. Number 0 takes the directory search instead.
 * CHANGEBANK and change_bank_if_readable share these steps and differ in what a failed read does
 * and in when SOUNDBANK is set.
 */
#include "banks/bank_file.h"
#include "banks/sound_table.h"

#include "banks/auto_bank.h"
#include "base/program_state.h"
#include "host/bounded_read.h"
#include "host/exit_chain.h"
#include "host/file_system.h"
#include "screen/screen_layout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>

namespace banks {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;

// Holds only a view, so the bytes must outlive the reader.
class TextReader {
public:
    explicit TextReader(std::string_view bytes) : bytes_(bytes) {}

    // Nothing but an end-of-text character, or nothing at all, follows.
    bool at_end() const { return pos_ >= bytes_.size() || bytes_[pos_] == EndOfText; }

    // The next line, cut to max_chars; the rest of it and its line end are skipped. At the
    // end of the text this gives an empty line.
    std::string read_line(std::size_t max_chars) {
        std::string line;
        // Characters past max_chars are still stepped over, so an overlong line cannot spill into
        // the next one.
        while (!at_end() && bytes_[pos_] != CarriageReturn) {
            if (line.size() < max_chars)
                line.push_back(bytes_[pos_]);
            ++pos_;
        }
        // A CR is consumed but an end-of-text character is not, so each later call also returns an
        // empty line.
        if (!at_end()) {
            ++pos_;
            if (pos_ < bytes_.size() && bytes_[pos_] == LineFeed)
                ++pos_;
        }
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

[[noreturn]] void fail(base::System &sys, host::FileError error, std::string_view location) {
    const int number = static_cast<int>(error);
    sys.exit.halt(number, runtime_error_report(number, location));
}

// A bank file's bytes as far as a bank can use them, or the step that failed.
struct BankRead {
    std::string bytes;
    host::FileError error = host::FileError::None;
    std::string_view location;
};

// The close is checked separately, since it can fail after a good read; the locations are string
// literals, so the view stays valid.
BankRead read_bank_file(host::FileSystem &files, std::string_view name) {
    BankRead result;
    std::unique_ptr<host::ReadableFile> file = files.open(name, result.error);
    if (file == nullptr) {
        // An open that failed without saying why still failed: report it as not found.
        if (result.error == host::FileError::None)
            result.error = host::FileError::FileNotFound;
        result.location = "CHANGEBANK:open";
        return result;
    }
    result.error = host::read_at_most(*file, BankFileMaxBytes, result.bytes);
    if (result.error != host::FileError::None) {
        result.location = "CHANGEBANK:read";
        return result;
    }
    result.error = file->close();
    if (result.error != host::FileError::None)
        result.location = "CHANGEBANK:close";
    return result;
}

void fill_sound_table(base::ProgramState &st, const BankContents &contents) {
    st.SOUNDBANKNAME = contents.name;
    st.SOUNDDIRECTORY = contents.directory;
    // At most 46 entries arrive, so slot ends no higher than 47, where there is nothing left to
    // empty.
    std::size_t slot = 1;
    for (const BankEntry &entry : contents.entries) {
        st.CODE = entry.semicolon_position;
        st.FILENAME[slot] = entry.file_name;
        st.SOUNDNAME[slot] = entry.description;
        ++slot;
    }
    empty_slots_from(st, slot);
}

} // namespace

BankContents parse_bank(std::string_view bytes) {
    TextReader reader(bytes);
    BankContents contents;
    contents.name = reader.read_line(BankLineMax);
    contents.directory = reader.read_line(base::DirectoryMax);
    // The body runs before the test, so even empty text gives one blank entry.
    do {
        const std::string line = reader.read_line(BankLineMax);
        const std::size_t semicolon = line.find(';');
        BankEntry entry;
        if (semicolon == std::string::npos) {
            entry.description = line;
        } else {
            // For "BOOM.VOC;Big boom" find gives 8, so 9 is stored, with BOOM.VOC as the file name
            // and the rest as description. Only the first semicolon splits the line.
            entry.semicolon_position = static_cast<std::int16_t>(semicolon + 1);
            entry.file_name = std::string_view(line).substr(0, semicolon);
            entry.description = std::string_view(line).substr(semicolon + 1);
        }
        contents.entries.push_back(std::move(entry));
    } while (!reader.at_end() && contents.entries.size() < base::SlotCount);
    return contents;
}

std::string bank_file_name(std::uint8_t number) {
    return "SOUND." + std::to_string(number);
}

std::string runtime_error_report(int number, std::string_view location) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%03d", number);
    return "Runtime error " + std::string(digits.data()) + " at " + std::string(location) + ".\n";
}

bool EXISTS(host::FileSystem &files, std::string_view FILENAME) {
    return files.exists(FILENAME);
}

void CHANGEBANK(base::System &sys, std::uint8_t A) {
    base::ProgramState &st = sys.state;
    if (A == 0) {
        FINDFILES(sys);
        screen::LISTFILES(sys);
        return;
    }
    const std::string name = bank_file_name(A);
    // A missing file leaves the bank, the table and the screen as they are.
    if (!EXISTS(sys.files, name))
        return;
    // Set before the read, so the number is already changed when a failed read halts the program.
    st.SOUNDBANK = A;
    const BankRead read = read_bank_file(sys.files, name);
    if (read.error != host::FileError::None)
        fail(sys, read.error, read.location);
    fill_sound_table(st, parse_bank(read.bytes));
    screen::LISTFILES(sys);
}

bool change_bank_if_readable(base::System &sys, std::uint8_t A) {
    if (A == 0) {
        CHANGEBANK(sys, A);
        return true;
    }
    const std::string name = bank_file_name(A);
    if (!EXISTS(sys.files, name))
        return false;
    const BankRead read = read_bank_file(sys.files, name);
    if (read.error != host::FileError::None)
        return false;
    // State is first touched here, after the read succeeded, so a false return leaves the old bank
    // whole.
    sys.state.SOUNDBANK = A;
    fill_sound_table(sys.state, parse_bank(read.bytes));
    screen::LISTFILES(sys);
    return true;
}

} // namespace banks
