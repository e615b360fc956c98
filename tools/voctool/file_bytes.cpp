/*
 * Moves bytes between files and memory in binary mode, so nothing is translated on the way.
 * Reading yields an empty optional on failure and writing yields false, leaving the message to the
 * caller. The functions share no state, and each opens its own stream, which closes on return.
 */
#include "file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace voctool {

std::optional<std::vector<std::byte>> read_file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        bytes[i] = std::byte(static_cast<unsigned char>(chars[i]));
    return bytes;
}

std::optional<FileStart> read_file_start(const std::string &path, std::size_t max_bytes) {
    // Opening at the end makes tellg give the file's size; the seekg below goes back to the start
    // before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    FileStart start;
    start.file_bytes = static_cast<std::uint64_t>(size);
    // The smaller value is picked in 64 bits before narrowing, so it cannot exceed max_bytes. With
    // max_bytes 1000, a 5000-byte file gives 1000 bytes and file_bytes 5000.
    start.bytes.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(start.file_bytes, static_cast<std::uint64_t>(max_bytes))));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(start.bytes.data()),
            static_cast<std::streamsize>(start.bytes.size()));
    // A short read sets eof and fail but not bad, so it is kept.
    if (in.bad())
        return std::nullopt;
    // A file that shrank since its size was taken: keep what was read.
    start.bytes.resize(static_cast<std::size_t>(in.gcount()));
    return start;
}

bool write_file_bytes(const std::string &path, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in the result.
    out.close();
    return static_cast<bool>(out);
}

} // namespace voctool
