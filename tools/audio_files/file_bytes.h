// Files as bytes for the tools: the one reader and writer that voctool and the demo generator
// share. Reads by pieces, so pipes work and a bounded read costs no more than its bound, on a
// pipe too. The name "-" is standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voice {

// The first bytes of a file, at most max_bytes of them, and how long the whole file is. A
// stream (a pipe, a terminal) is read no further than one byte past the bound, so that an
// endless one ends too; its length is then unknown.
struct FileStart {
    std::vector<std::byte> bytes;
    std::uint64_t file_bytes = 0; // of a stream, the bytes read
    bool stream = false;
    bool more = false; // a stream that goes on past the bytes read
};
// nullopt when the file cannot be opened or read.
std::optional<FileStart> read_file_start(const std::string &path, std::size_t max_bytes);

// Whether the name is a stream (a pipe, a terminal, a socket) rather than a file that can be
// read again; false where it cannot be looked at.
bool is_stream(const std::string &path);

std::optional<std::vector<std::byte>> read_file_bytes(const std::string &path);
bool write_file_bytes(const std::string &path, std::span<const std::byte> bytes);

} // namespace voice
