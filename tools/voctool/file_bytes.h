// Whole files as bytes, for the tool's commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voctool {

std::optional<std::vector<std::byte>> read_file_bytes(const std::string &path);

// The first bytes of a file, at most max_bytes of them, and how long the whole file is.
struct FileStart {
    std::vector<std::byte> bytes;
    std::uint64_t file_bytes = 0;
};
std::optional<FileStart> read_file_start(const std::string &path, std::size_t max_bytes);
bool write_file_bytes(const std::string &path, std::span<const std::byte> bytes);

} // namespace voctool
