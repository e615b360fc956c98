// A directory of its own for one test, removed afterwards, with helpers to lay out files;
// and a guard that makes a directory the current one for a test's duration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace support {

class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // The path as text with a trailing "/", ready to put a file name after.
    std::string prefix() const { return path_.string() + "/"; }
    // Writes the bytes to a file at the relative path, making directories on the way.
    std::filesystem::path write_file(std::string_view relative, std::string_view bytes = {});
    std::filesystem::path write_file_of_size(std::string_view relative, std::uintmax_t bytes);
    std::filesystem::path make_directory(std::string_view relative);
    // The bytes of the file at the relative path; nullopt when it cannot be read.
    std::optional<std::string> read_file(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

class CurrentDirectoryGuard {
public:
    explicit CurrentDirectoryGuard(const std::filesystem::path &directory);
    ~CurrentDirectoryGuard();
    CurrentDirectoryGuard(const CurrentDirectoryGuard &) = delete;
    CurrentDirectoryGuard &operator=(const CurrentDirectoryGuard &) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace support
