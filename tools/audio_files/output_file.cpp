#include "audio_files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace voice {

namespace {

// Writes go out in pieces this large, so that a sink handing over a few samples at a time
// costs no system call each.
constexpr std::size_t PieceBytes = 1 << 16;

struct FileId {
    dev_t device;
    ino_t inode;
};

std::optional<FileId> id_of(const std::string &path, int standard_fd) {
    struct stat info {};
    const int got = path == "-" ? fstat(standard_fd, &info) : stat(path.c_str(), &info);
    if (got != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode a new file of that name gets: an existing file's own, else what the umask leaves.
mode_t mode_for(const std::string &path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary in the making, for a signal that ends the run before it is renamed: the
// handler can only reach it through a static, and may only call unlink on it.
char pending_temporary[4096];
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

void remove_pending_and_end(int signal_number) {
    if (pending_temporary[0] != '\0')
        unlink(pending_temporary);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void track_pending(const std::string &path) {
    if (path.size() >= sizeof pending_temporary)
        return;
    std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
    for (const int signal_number : EndingSignals)
        if (std::signal(signal_number, remove_pending_and_end) == SIG_IGN)
            std::signal(signal_number, SIG_IGN); // a signal the caller ignores stays ignored
}

void forget_pending() {
    pending_temporary[0] = '\0';
}

bool write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return true;
}

} // namespace

bool same_file(const std::string &input_path, const std::string &output_path) {
    const std::optional<FileId> in = id_of(input_path, STDIN_FILENO);
    const std::optional<FileId> out = id_of(output_path, STDOUT_FILENO);
    return in && out && in->device == out->device && in->inode == out->inode;
}

OutputFile::~OutputFile() {
    discard();
}

OutputError OutputFile::open(const std::string &path, const std::string &input_path) {
    path_ = path;
    if (same_file(input_path, path))
        return OutputError::SameAsInput;
    if (to_standard_output()) {
        if (isatty(STDOUT_FILENO))
            return OutputError::Terminal;
        fd_ = STDOUT_FILENO;
        seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
        return OutputError::None;
    }
    // mkstemp opens with O_EXCL: a link or a file planted at the name is never written.
    std::string name = directory_of(path) + "/.voctool-XXXXXX";
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        failed_with(errno);
        return OutputError::Create;
    }
    temporary_ = name;
    track_pending(temporary_);
    seekable_ = true;
    if (fchmod(fd_, mode_for(path)) != 0) {
        failed_with(errno);
        discard();
        return OutputError::Create;
    }
    return OutputError::None;
}

bool OutputFile::failed_with(int error_number) {
    if (failure_.empty())
        failure_ = std::strerror(error_number);
    return false;
}

bool OutputFile::flush() {
    ok_ = ok_ && (write_all(fd_, pending_) || failed_with(errno));
    pending_.clear();
    return ok_;
}

bool OutputFile::write(std::span<const std::byte> bytes) {
    if (!ok_ || fd_ < 0)
        return false;
    if (pending_.size() + bytes.size() > PieceBytes && !flush())
        return false;
    if (bytes.size() >= PieceBytes)
        return ok_ = write_all(fd_, bytes) || failed_with(errno);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::rewrite_start(std::span<const std::byte> bytes) {
    if (!seekable_ || !flush())
        return false;
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    ok_ = (end >= 0 && lseek(fd_, 0, SEEK_SET) == 0 && write_all(fd_, bytes) &&
           lseek(fd_, end, SEEK_SET) == end) ||
          failed_with(errno);
    return ok_;
}

bool OutputFile::commit() {
    if (fd_ < 0)
        return false;
    if (to_standard_output()) {
        const bool flushed = flush();
        fd_ = -1;
        return flushed;
    }
    const bool written = flush();
    const bool closed = ::close(fd_) == 0 || failed_with(errno);
    fd_ = -1;
    if (!written || !closed ||
        (std::rename(temporary_.c_str(), path_.c_str()) != 0 && !failed_with(errno))) {
        discard();
        return false;
    }
    temporary_.clear();
    forget_pending();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0 && !to_standard_output())
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    forget_pending();
}

} // namespace voice
