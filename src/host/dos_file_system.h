// The host's file system seen through DOS eyes: "\" or "/" as separator, names found in any
// case, long names listed and opened as 8.3 aliases, errors as DOS error numbers. Only regular
// files are opened; each directory's names are listed once and kept while it stays unchanged.
#pragma once

#include "host/directory_index_cache.h"
#include "host/dos_names.h"
#include "host/file_system.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class DosFileSystem : public FileSystem {
public:
    std::unique_ptr<ReadableFile> open(std::string_view dos_path, FileError &error) override;
    std::vector<DirectoryEntry> search(std::string_view dos_pattern) override;
    // Looks at the size of an entry only when it is handed over.
    void for_each_match(std::string_view dos_pattern,
                        const std::function<bool(const DirectoryEntry &)> &on_match) override;
    // The directory is the first pattern's.
    void
    for_each_match_of_any(std::span<const std::string> dos_patterns,
                          const std::function<bool(const DirectoryEntry &)> &on_match) override;
    bool exists(std::string_view dos_path) override;
    // Neither case nor alias is tried: that would take a listing.
    bool found_as_written(std::string_view dos_path) override;
    std::string current_directory() override;
    // Under the lock of lock_directory. The temporary file is the file's name with ".tmp"
    // added; it cannot collide, since only the holder of the lock writes it, and whatever
    // else is at its name (a file a killed run left, a link planted there) is removed here,
    // never written through. A file linked from elsewhere is written where it lies, and the
    // link stays a link.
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
    // Opens a host path that named a regular file a moment ago. Standard C++ cannot open
    // without blocking, so a FIFO put in its place in between would still wait for a writer;
    // the Linux host's file system closes that gap.
    virtual std::unique_ptr<ReadableFile> open_regular_file(const std::filesystem::path &path,
                                                            FileError &error);
    // Standard C++ knows no locks between programs, so here there is none (a null lock);
    // a host that has them takes one that every board in the directory takes too. nullptr
    // with error set when the lock could not be had.
    virtual std::unique_ptr<DirectoryLock> lock_directory(const std::filesystem::path &directory,
                                                          FileError &error);

    // The names of the entries of a host directory, in the host's order, without "." and "..";
    // empty when it cannot be listed.
    virtual std::vector<std::string> list_names(const std::filesystem::path &directory);

    // Whether a link at the name of a file to be rewritten may lead the write elsewhere.
    // Standard C++ cannot tell who made a link, so here every link may; a host that can
    // refuses one planted by another user in a folder others may write in.
    virtual bool may_write_through_link(const std::filesystem::path &link);

    // The two steps of replacing a file (file_replacement.h), which a host with descriptors
    // takes on itself to sync them and to set the mode on the file it made.
    virtual FileError write_temporary(const std::filesystem::path &temporary,
                                      std::string_view bytes,
                                      std::optional<std::filesystem::perms> mode);
    virtual FileError rename_temporary(const std::filesystem::path &temporary,
                                       const std::filesystem::path &target);

private:
    // The file that writing dos_path writes: the entry found in any case, or a new one in an
    // existing directory, a link followed to its target; nullopt with error set otherwise.
    std::optional<std::filesystem::path> writing_target(std::string_view dos_path,
                                                        FileError &error);

    // Under the directory's lock: the temporary written, then renamed over the target.
    FileError replace_through_temporary(const std::filesystem::path &target,
                                        std::string_view bytes);
    DirectoryIndexCache::Lister lister() {
        return [this](const std::filesystem::path &directory) { return list_names(directory); };
    }

    DirectoryIndexCache index_cache_;
};

} // namespace host
