/*
 * Reads the start or the whole of a file or stream into memory, and writes bytes out. The readers
 * share one path: read_file_bytes calls read_file_start without a real bound, which opens the
 * descriptor, tells streams from files by fstat and gathers the bytes piece by piece. Streams and
 * files part only in how their length is found.
 */
#include "audio_files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace voice {

namespace {

// Growing by one piece at a time lets a caller ask for SIZE_MAX bytes without that much being
// allocated.
constexpr std::size_t PieceBytes = 65536;

class InputFd {
public:
    explicit InputFd(const std::string &path)
        : fd_(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          owned_(path != "-") {}
    ~InputFd() {
        if (owned_ && fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    InputFd(const InputFd &) = delete;
    InputFd &operator=(const InputFd &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

// Reads up to count bytes into out; false on a read error.
bool read_up_to(int fd, std::vector<std::byte> &out, std::size_t count) {
    while (count > 0) {
        const std::size_t had = out.size();
        const std::size_t want = std::min(PieceBytes, count);
        out.resize(had + want);
        const ssize_t got = ::read(fd, out.data() + had, want);
        if (got < 0 && errno == EINTR) {
            out.resize(had);
            continue;
        }
        // An error's -1 counts as 0 here, so the unused tail is cut off before the result is
        // judged.
        out.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0)
            return false;
        // End of input before count bytes is a success; the caller sees it from the size.
        if (got == 0)
            return true;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool stream_status(const struct stat &info) {
    // Directories are left out, so character devices, pipes and sockets count as streams.
    return !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISDIR(info.st_mode);
}

} // namespace

bool is_stream(const std::string &path) {
    struct stat info {};
    const int got = path == "-" ? fstat(STDIN_FILENO, &info) : stat(path.c_str(), &info);
    return got == 0 && stream_status(info);
}

std::optional<FileStart> read_file_start(const std::string &path, std::size_t max_bytes) {
    const InputFd in(path);
    struct stat info {};
    if (in.fd() < 0 || fstat(in.fd(), &info) != 0)
        return std::nullopt;
    FileStart start;
    start.stream = stream_status(info);
    // A stream is read one byte past the bound, which tells whether it goes on.
    const std::size_t wanted = start.stream && max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
    if (!read_up_to(in.fd(), start.bytes, wanted))
        return std::nullopt;
    if (start.stream) {
        // With a bound of 10, an eleventh byte sets more and is then dropped, leaving file_bytes
        // at 10.
        start.more = start.bytes.size() > max_bytes;
        start.bytes.resize(std::min(start.bytes.size(), max_bytes));
        start.file_bytes = start.bytes.size();
        return start;
    }
    // A file is not read through to learn its length; it may have grown since the stat.
    const off_t end = lseek(in.fd(), 0, SEEK_END);
    // A failed seek counts as 0, so the length is never less than the bytes read.
    start.file_bytes =
        std::max<std::uint64_t>(start.bytes.size(), end >= 0 ? static_cast<std::uint64_t>(end) : 0);
    return start;
}

std::optional<std::vector<std::byte>> read_file_bytes(const std::string &path) {
    // SIZE_MAX gets no extra byte, as adding one would wrap to 0.
    std::optional<FileStart> whole = read_file_start(path, SIZE_MAX);
    if (!whole)
        return std::nullopt;
    return std::move(whole->bytes);
}

bool write_file_bytes(const std::string &path, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still reaches the result.
    out.close();
    return static_cast<bool>(out);
}

} // namespace voice
