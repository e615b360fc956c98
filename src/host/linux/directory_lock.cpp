/*
 * Takes an exclusive flock on a directory by trying without blocking and sleeping between tries
 * until a deadline. The caller gets an object that owns the descriptor, an empty one when locking
 * is impossible, or null on timeout, so null and empty must be told apart.
 */
#include "host/linux/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace host {

namespace {

class HeldDirectoryLock final : public DosFileSystem::DirectoryLock {
public:
    explicit HeldDirectoryLock(int fd) : fd_(fd) {}
    ~HeldDirectoryLock() override { ::close(fd_); } // closing lets go of the lock
    // A copy would close the same descriptor twice.
    HeldDirectoryLock(const HeldDirectoryLock &) = delete;
    HeldDirectoryLock &operator=(const HeldDirectoryLock &) = delete;

private:
    int fd_;
};

constexpr std::chrono::milliseconds RetryEvery{10};

} // namespace

std::unique_ptr<DosFileSystem::DirectoryLock>
lock_directory_waiting(const std::filesystem::path &directory, std::chrono::milliseconds patience,
                       FileError &error) {
    error = FileError::None;
    const std::filesystem::path where = directory.empty() ? "." : directory;
    // The lock belongs to the open file description, so close-on-exec keeps a program started
    // meanwhile from prolonging it.
    const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::make_unique<DosFileSystem::DirectoryLock>();
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::make_unique<HeldDirectoryLock>(fd);
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return std::make_unique<DosFileSystem::DirectoryLock>();
        }
        // Checked after the attempt, so even zero patience tries once.
        if (std::chrono::steady_clock::now() >= give_up) {
            ::close(fd);
            error = FileError::LockViolation;
            return nullptr;
        }
        std::this_thread::sleep_for(RetryEvery);
    }
}

} // namespace host
