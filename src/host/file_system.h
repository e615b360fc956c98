// The old platform's file services, seen through DOS names: paths with "\" or "/", names
// matched without regard to case, long names shown as 8.3 aliases. Errors carry the classic
// DOS numbers, since the run-time error report shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class FileError : int {
    None = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    LockViolation = 33, // another program holds the file and did not let go in time
    ReadError = 100,
    WriteError = 101,
};

class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    virtual std::int64_t size() const = 0;
    // Reads up to out.size() bytes; fewer only at the end of the file or on an error.
    virtual std::size_t read(std::span<std::byte> out, FileError &error) = 0;
    // The next read starts at that byte of the file; false when the file cannot go there.
    virtual bool seek(std::int64_t offset_bytes) = 0;
    virtual FileError close() = 0;
};

struct DirectoryEntry {
    std::string name; // as shown to the user: at most 12 characters, an alias for long names
    std::uint32_t size_bytes = 0;
};

// What update_file writes, given the file's current bytes; nullopt writes nothing.
using FileChange =
    std::function<std::optional<std::string>(const std::optional<std::string> &current)>;

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // nullptr with error set when the file cannot be opened (a directory is AccessDenied).
    virtual std::unique_ptr<ReadableFile> open(std::string_view dos_path, FileError &error) = 0;
    // Every entry whose name matches the last component of the pattern ("*" and "?"
    // wildcards, any case), in the file system's order (on disk: by name, case ignored, since
    // the host lists a directory in no useful order); directories included.
    virtual std::vector<DirectoryEntry> search(std::string_view dos_pattern) = 0;
    // The same matches in the same order, handed over one at a time until on_match answers
    // false, so that a caller who needs only the first few costs no more in a huge directory.
    // on_match must not use the file system meanwhile.
    virtual void for_each_match(std::string_view dos_pattern,
                                const std::function<bool(const DirectoryEntry &)> &on_match) {
        for (const DirectoryEntry &entry : search(dos_pattern))
            if (!on_match(entry))
                return;
    }
    // The entries that match any of several patterns of one directory, each entry once and in
    // the same order as one pattern's, from one listing.
    virtual void
    for_each_match_of_any(std::span<const std::string> dos_patterns,
                          const std::function<bool(const DirectoryEntry &)> &on_match) = 0;
    // An entry of that name exists, whatever kind of entry it is.
    virtual bool exists(std::string_view dos_path) = 0;
    // The file, or the temporary file that an update_file of it cut short leaves, is there
    // under the name exactly as written: what can be told without listing a directory, which
    // in a directory of thousands of files costs milliseconds. A file system with no cheaper
    // way answers as exists() does.
    virtual bool found_as_written(std::string_view dos_path) { return exists(dos_path); }
    // The current directory as the user would type it, without a trailing separator
    // (except for the root, "/").
    virtual std::string current_directory() = 0;
    // Reads a small file and puts what `change` makes of it in its place, all or nothing, as
    // one step that no other program doing the same to that file can come between. `change`
    // gets the file's bytes (nullopt when there is no such file) and answers the new bytes,
    // or nullopt to write nothing. A file larger than max_bytes, or one that cannot be read,
    // is ReadError and `change` is not asked; a file marked read-only, or one the user may
    // not write, is AccessDenied and stays as it is. A temporary file that an earlier run
    // left behind is removed, even when nothing is written.
    // The file goes through a temporary file in its directory, renamed over it, so that on
    // any failure it stays as it was; a file system that cannot write answers AccessDenied.
    virtual FileError update_file(std::string_view dos_path, std::size_t max_bytes,
                                  const FileChange &change) = 0;
};

} // namespace host
