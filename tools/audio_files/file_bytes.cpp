/*
 * Reads the start of a file, or all of it, as bytes, and writes bytes to a file. A whole read is a
 * start read with no real bound, so both share one loop that grows the buffer piece by piece; the
 * length of the rest is then found without keeping its bytes.
 */
#include "audio_files/file_bytes.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace voice {

namespace {

constexpr std::size_t PieceBytes = 65536;

// What is left after the bytes read: by seeking where the file allows it, so that a large file
// is not read through, and by reading and dropping where it does not (a pipe).
std::optional<std::uint64_t> bytes_left(std::ifstream &in) {
    if (in.peek() == std::ifstream::traits_type::eof())
        return in.bad() ? std::nullopt : std::optional<std::uint64_t>(0);
    const std::streamoff here = in.tellg();
    if (here >= 0 && in.seekg(0, std::ios::end)) {
        const std::streamoff end = in.tellg();
        if (end >= here)
            return static_cast<std::uint64_t>(end - here);
    }
    // A failed seek leaves failbit set, and the reads below would then give nothing.
    in.clear();
    std::uint64_t left = 0;
    std::array<char, PieceBytes> dropped;
    // The last, partial read sets failbit, but its bytes still count: 70000 left come as 65536,
    // then 4464.
    while (in.read(dropped.data(), dropped.size()) || in.gcount() > 0)
        left += static_cast<std::uint64_t>(in.gcount());
    if (in.bad())
        return std::nullopt;
    return left;
}

} // namespace

std::optional<FileStart> read_file_start(const std::string &path, std::size_t max_bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    FileStart start;
    while (start.bytes.size() < max_bytes) {
        const std::size_t had = start.bytes.size();
        start.bytes.resize(had + std::min(PieceBytes, max_bytes - had));
        in.read(reinterpret_cast<char *>(start.bytes.data() + had),
                static_cast<std::streamsize>(start.bytes.size() - had));
        start.bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (!in)
            break;
    }
    if (in.bad())
        return std::nullopt;
    // Reaching the end set eofbit and failbit; bytes_left() needs a usable stream to ask what
    // follows.
    in.clear();
    const std::optional<std::uint64_t> left = bytes_left(in);
    if (!left)
        return std::nullopt;
    start.file_bytes = start.bytes.size() + *left;
    return start;
}

std::optional<std::vector<std::byte>> read_file_bytes(const std::string &path) {
    std::optional<FileStart> whole = read_file_start(path, std::numeric_limits<std::size_t>::max());
    if (!whole)
        return std::nullopt;
    return std::move(whole->bytes);
}

bool write_file_bytes(const std::string &path, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the state tested next; so does a failed
    // open, after which write() did nothing.
    out.close();
    return static_cast<bool>(out);
}

} // namespace voice
