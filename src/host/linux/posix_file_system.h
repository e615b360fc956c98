// The DOS-shaped file system on Linux: opens without blocking and reads only what is still a
// regular file once open, so that no FIFO or device swapped in at the last moment can hold
// the board or feed it without end; and rewrites files under a lock between programs.
#pragma once

#include "host/dos_file_system.h"

namespace host {

// Opens the path for reading if it is a regular file once open; a FIFO, a device or a socket
// is AccessDenied, and opening never waits.
std::unique_ptr<ReadableFile> open_regular_file_without_blocking(const std::filesystem::path &path,
                                                                 FileError &error);

class PosixFileSystem final : public DosFileSystem {
protected:
    std::unique_ptr<ReadableFile> open_regular_file(const std::filesystem::path &path,
                                                    FileError &error) override;
    // readdir itself: twice as fast as the standard iterator, which makes a path per entry.
    std::vector<std::string> list_names(const std::filesystem::path &directory) override;
    // A lock that every board rewriting a file in the directory takes (directory_lock.h).
    std::unique_ptr<DirectoryLock> lock_directory(const std::filesystem::path &directory,
                                                  FileError &error) override;
    // As the kernel follows links in a shared sticky folder (protected_symlinks): a link in
    // a folder others may write in leads the write only when it is this user's or the
    // folder owner's.
    bool may_write_through_link(const std::filesystem::path &link) override;
    // Made exclusively and synced (posix_file_replacement.h).
    FileError write_temporary(const std::filesystem::path &temporary, std::string_view bytes,
                              std::optional<std::filesystem::perms> mode) override;
    FileError rename_temporary(const std::filesystem::path &temporary,
                               const std::filesystem::path &target) override;
};

} // namespace host
