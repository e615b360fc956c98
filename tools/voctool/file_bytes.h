// Whole files as bytes, for the tool's commands.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voctool {

std::optional<std::vector<std::byte>> read_file_bytes(const std::string &path);
bool write_file_bytes(const std::string &path, std::span<const std::byte> bytes);

} // namespace voctool
