/*
 * Opens regular files for reading, lists directories and carries out the steps of rewriting a
 * file, on plain POSIX calls. An opened path is checked through its descriptor, which a PosixFile
 * then owns until close() or destruction. Locking a directory, writing the temporary and renaming
 * it over the target are passed on to the lock and replacement helpers, while the ownership test
 * for links is made here.
 */
#include "host/linux/posix_file_system.h"
#include "host/linux/directory_lock.h"
#include "host/linux/posix_file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace {

// Owns the descriptor: copying is deleted so that it is not closed twice, and -1 in fd_ marks a
// file already closed.
class PosixFile final : public ReadableFile {
public:
    PosixFile(int fd, std::int64_t size_bytes) : fd_(fd), size_bytes_(size_bytes) {}
    ~PosixFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    std::int64_t size() const override { return size_bytes_; }

    // Loops because ::read may deliver less than asked. A count below out.size() with error None
    // means the end of the file; with ReadError, the bytes got before the failure are still
    // counted.
    std::size_t read(std::span<std::byte> out, FileError &error) override {
        error = FileError::None;
        if (fd_ < 0) {
            error = FileError::ReadError;
            return 0;
        }
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = FileError::ReadError;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    bool seek(std::int64_t offset_bytes) override {
        return fd_ >= 0 && offset_bytes >= 0 &&
               ::lseek(fd_, offset_bytes, SEEK_SET) == offset_bytes;
    }

    FileError close() override {
        if (fd_ < 0)
            return FileError::ReadError;
        const int result = ::close(fd_);
        // Cleared even when ::close failed: Linux has released the number by then, and a second
        // close could hit a descriptor opened since.
        fd_ = -1;
        return result == 0 ? FileError::None : FileError::ReadError;
    }

private:
    int fd_;
    std::int64_t size_bytes_;
};

FileError open_error_from(int number) {
    if (number == ENOENT)
        return FileError::FileNotFound;
    // Some part of the path used as a directory is not one, as in a.txt/b where a.txt is a file.
    if (number == ENOTDIR)
        return FileError::PathNotFound;
    return FileError::AccessDenied;
}

} // namespace

std::unique_ptr<ReadableFile> open_regular_file_without_blocking(const std::filesystem::path &path,
                                                                 FileError &error) {
    // O_NONBLOCK makes opening a FIFO return at once; for a regular file it changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = open_error_from(errno);
        return nullptr;
    }
    struct stat status {};
    // Asked of the descriptor, not the path, so the answer holds for the very file that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = FileError::AccessDenied;
        return nullptr;
    }
    error = FileError::None;
    return std::make_unique<PosixFile>(fd, static_cast<std::int64_t>(status.st_size));
}

std::vector<std::string> PosixFileSystem::list_names(const std::filesystem::path &directory) {
    std::vector<std::string> names;
    DIR *listing = ::opendir(directory.c_str());
    // An unreadable or missing directory looks the same to the caller as an empty one.
    if (listing == nullptr)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

std::unique_ptr<ReadableFile> PosixFileSystem::open_regular_file(const std::filesystem::path &path,
                                                                 FileError &error) {
    return open_regular_file_without_blocking(path, error);
}

std::unique_ptr<DosFileSystem::DirectoryLock>
PosixFileSystem::lock_directory(const std::filesystem::path &directory, FileError &error) {
    return lock_directory_waiting(directory, DirectoryLockPatience, error);
}

bool PosixFileSystem::may_write_through_link(const std::filesystem::path &link) {
    struct stat link_status {};
    struct stat folder_status {};
    const std::filesystem::path folder = link.parent_path().empty() ? "." : link.parent_path();
    if (::lstat(link.c_str(), &link_status) != 0 || ::stat(folder.c_str(), &folder_status) != 0)
        return false;
    // With mode 0755 neither group nor others can write in the folder, so the link's owner does
    // not matter; with 1777 the comparison below decides.
    if ((folder_status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return link_status.st_uid == ::geteuid() || link_status.st_uid == folder_status.st_uid;
}

FileError PosixFileSystem::write_temporary(const std::filesystem::path &temporary,
                                           std::string_view bytes,
                                           std::optional<std::filesystem::perms> mode) {
    return write_new_temporary_synced(temporary, bytes, mode);
}

FileError PosixFileSystem::rename_temporary(const std::filesystem::path &temporary,
                                            const std::filesystem::path &target) {
    return rename_over_synced(temporary, target);
}

} // namespace host
