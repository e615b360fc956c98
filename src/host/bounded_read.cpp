/*
 * Gathers a file's bytes through one fixed chunk, with whatever the string already holds counting
 * towards the limit.
 */
#include "host/bounded_read.h"

#include <algorithm>
#include <array>
#include <span>

namespace host {

namespace {

constexpr std::size_t ChunkBytes = 4096;

} // namespace

FileError read_at_most(ReadableFile &file, std::size_t max_bytes, std::string &bytes) {
    std::array<std::byte, ChunkBytes> chunk{};
    while (bytes.size() < max_bytes) {
        // For an empty string and a limit of 5000, the reads ask for 4096 and then 904 bytes.
        const std::size_t wanted = std::min(chunk.size(), max_bytes - bytes.size());
        FileError error = FileError::None;
        const std::size_t got = file.read(std::span(chunk).first(wanted), error);
        if (error != FileError::None)
            return error;
        bytes.append(reinterpret_cast<const char *>(chunk.data()), got);
        // A short read without an error is the file's end.
        if (got < wanted)
            break;
    }
    return FileError::None;
}

} // namespace host
