// The host's file system seen through DOS eyes: "\" or "/" as separator, names found in any
// case, long names listed and opened as 8.3 aliases, errors as DOS error numbers.
#pragma once

#include "host/file_system.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A name DOS could hold as it is: 1-8 characters, then optionally a dot and 1-3 more, none of
// them blanks, dots or characters DOS forbids. The case does not matter.
bool is_short_name(std::string_view name);

// The alias of a long name with the given tail number, in the DOS manner: THUNDE~1.VOC.
std::string short_alias(std::string_view long_name, int tail_number);

// The names a directory shows for its entries, given in listing order: short names as they
// are, every other name its alias with the lowest tail number no other entry uses.
std::vector<std::string> dos_names_for(const std::vector<std::string> &names);

// DOS wildcard match without regard to case: "*" any run of characters, "?" exactly one,
// and a pattern ending in ".*" also matches a name without a dot ("*.*" matches all).
bool matches_pattern(std::string_view pattern, std::string_view name);

// One entry of a host directory, with both its real name and the name DOS shows.
struct ListedEntry {
    std::string real_name;
    std::string dos_name;
    bool is_directory = false;
    std::uint32_t size_bytes = 0;
};

// A directory's entries ordered by name (any case first, then bytes), since the host's own
// order is arbitrary and aliases must not change between two listings.
std::vector<ListedEntry> list_directory(const std::filesystem::path &directory);

class DosFileSystem : public FileSystem {
public:
    std::unique_ptr<ReadableFile> open(std::string_view dos_path, FileError &error) override;
    std::vector<DirectoryEntry> search(std::string_view dos_pattern) override;
    bool exists(std::string_view dos_path) override;
    std::string current_directory() override;
    // The temporary file is the file's name with ".tmp" added. A file linked from elsewhere
    // is written where it lies, and the link stays a link.
    FileError replace_file(std::string_view dos_path, std::string_view bytes) override;
    // Under the lock of lock_directory; the temporary file's name cannot collide, since only
    // the holder of the lock writes it, and one left by a killed run is removed here.
    FileError update_file(std::string_view dos_path, std::size_t max_bytes,
                          const FileChange &change) override;

    // The host path an existing entry's DOS path names; nullopt with error 2 or 3 otherwise.
    std::optional<std::filesystem::path> resolve(std::string_view dos_path, FileError &error);

    // Held while update_file reads and rewrites a file of one directory.
    class DirectoryLock {
    public:
        virtual ~DirectoryLock() = default;
    };

protected:
    // Standard C++ knows no locks between programs, so here there is none (a null lock);
    // a host that has them takes one that every board in the directory takes too. nullptr
    // with error set when the lock could not be had.
    virtual std::unique_ptr<DirectoryLock> lock_directory(const std::filesystem::path &directory,
                                                          FileError &error);

private:
    // The file that writing dos_path writes: the entry found in any case, or a new one in an
    // existing directory, a link followed to its target; nullopt with error set otherwise.
    std::optional<std::filesystem::path> writing_target(std::string_view dos_path,
                                                        FileError &error);
};

} // namespace host
