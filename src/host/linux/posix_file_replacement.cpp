#include "host/linux/posix_file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A file system that cannot sync (EINVAL) keeps its data as it keeps it; any other failure
// means the bytes may not be on the disk.
bool synced(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL;
}

} // namespace

FileError write_new_temporary_synced(const fs::path &temporary, std::string_view bytes,
                                     std::optional<fs::perms> mode) {
    const int fd = ::open(temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return FileError::AccessDenied;
    bool written = !mode || ::fchmod(fd, static_cast<mode_t>(*mode)) == 0;
    written = written && write_all(fd, bytes) && synced(fd);
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temporary.c_str());
        return FileError::WriteError;
    }
    return FileError::None;
}

FileError rename_over_synced(const fs::path &temporary, const fs::path &target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return FileError::AccessDenied;
    }
    // The file is in place whatever the sync answers: a failure here is no failed save.
    const fs::path directory = target.parent_path().empty() ? "." : target.parent_path();
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return FileError::None;
}

} // namespace host
