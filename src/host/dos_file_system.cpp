#include "host/dos_file_system.h"
#include "host/bounded_read.h"
#include "host/file_replacement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

namespace {

// The longest path Linux takes in a call (PATH_MAX less its terminating zero).
constexpr std::size_t LongestHostPath = 4095;

// A current directory may itself be nearly as long as any path the system takes, so a path
// into it may be longer: such a path is taken from the current directory instead.
std::string within_reach(const std::string &text) {
    if (text.size() <= LongestHostPath || text.front() != '/')
        return text;
    std::error_code ec;
    std::string current = fs::current_path(ec).string();
    if (ec || current.empty())
        return text;
    if (current.back() != '/')
        current += '/';
    if (text.size() <= current.size() || text.compare(0, current.size(), current) != 0)
        return text;
    return text.substr(current.size());
}

// "c:\sb\x" becomes "/sb/x": Linux has one tree, so a drive letter names nothing and is
// dropped, leaving the path absolute or relative as it was on its drive.
std::string host_form(std::string_view dos_path) {
    if (dos_path.size() >= 2 && dos_path[1] == ':' &&
        ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z')))
        dos_path.remove_prefix(2);
    std::string text(dos_path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return within_reach(text);
}

std::vector<std::string> components_of(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

fs::path listing_path(const fs::path &directory) {
    return directory.empty() ? "." : directory;
}

bool is_host_directory(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(listing_path(path), ec);
}

// DOS sizes are 32 bits; a larger file must not pass for a small one. Only a regular file
// has a size worth reporting.
std::uint32_t dos_size_of(const fs::path &path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return 0;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uintmax_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

FileError error_from_errno(int number) {
    const std::error_code code(number, std::generic_category());
    if (code == std::errc::no_such_file_or_directory)
        return FileError::FileNotFound;
    if (code == std::errc::not_a_directory)
        return FileError::PathNotFound;
    return FileError::AccessDenied;
}

class HostFile final : public ReadableFile {
public:
    HostFile(std::FILE *file, std::int64_t size_bytes) : file_(file), size_bytes_(size_bytes) {}
    ~HostFile() override {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    HostFile(const HostFile &) = delete;
    HostFile &operator=(const HostFile &) = delete;

    std::int64_t size() const override { return size_bytes_; }

    std::size_t read(std::span<std::byte> out, FileError &error) override {
        if (file_ == nullptr) {
            error = FileError::ReadError;
            return 0;
        }
        const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
        error =
            (got < out.size() && std::ferror(file_) != 0) ? FileError::ReadError : FileError::None;
        return got;
    }

    bool seek(std::int64_t offset_bytes) override {
        return file_ != nullptr && offset_bytes >= 0 &&
               std::fseek(file_, static_cast<long>(offset_bytes), SEEK_SET) == 0;
    }

    FileError close() override {
        if (file_ == nullptr)
            return FileError::ReadError;
        const int result = std::fclose(file_);
        file_ = nullptr;
        return result == 0 ? FileError::None : FileError::ReadError;
    }

private:
    std::FILE *file_;
    std::int64_t size_bytes_;
};

} // namespace

// Names only: the host reports them without looking at each entry.
std::vector<std::string> DosFileSystem::list_names(const fs::path &directory) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

std::optional<fs::path> DosFileSystem::resolve(std::string_view dos_path, FileError &error) {
    const std::string text = host_form(dos_path);
    const std::vector<std::string> parts = components_of(text);
    const bool absolute = !text.empty() && text.front() == '/';
    const bool names_directory = !text.empty() && text.back() == '/';
    error = FileError::None;
    if (parts.empty()) {
        if (absolute)
            return fs::path("/");
        error = FileError::FileNotFound;
        return std::nullopt;
    }
    fs::path current = absolute ? fs::path("/") : fs::path();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string &part = parts[i];
        const bool last = i + 1 == parts.size();
        fs::path next = current / part;
        std::error_code ec;
        if (part != "." && part != ".." && !fs::exists(fs::symlink_status(next, ec))) {
            // Exact name first; then, as DOS collections arrive in any case, the entry that
            // differs only in case; then the entry whose alias this is.
            const std::string *found = index_cache_.index_of(current, lister()).find(part);
            if (found == nullptr) {
                error =
                    last && !names_directory ? FileError::FileNotFound : FileError::PathNotFound;
                return std::nullopt;
            }
            next = current / *found;
        }
        if ((!last || names_directory) && !is_host_directory(next)) {
            error = FileError::PathNotFound;
            return std::nullopt;
        }
        current = std::move(next);
    }
    return current;
}

std::unique_ptr<ReadableFile> DosFileSystem::open(std::string_view dos_path, FileError &error) {
    const std::optional<fs::path> path = resolve(dos_path, error);
    if (!path)
        return nullptr;
    // Opening a FIFO waits for a writer for ever, and a device can hand out bytes without end:
    // only a regular file holds a sound, a bank or a driver, so anything else cannot be read.
    std::error_code ec;
    const fs::file_status status = fs::status(*path, ec);
    if (ec || status.type() != fs::file_type::regular) {
        error = ec == std::errc::no_such_file_or_directory ? FileError::FileNotFound
                                                           : FileError::AccessDenied;
        return nullptr;
    }
    return open_regular_file(*path, error);
}

std::unique_ptr<ReadableFile> DosFileSystem::open_regular_file(const fs::path &path,
                                                               FileError &error) {
    errno = 0;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = error_from_errno(errno);
        return nullptr;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    error = FileError::None;
    return std::make_unique<HostFile>(file, ec ? 0 : static_cast<std::int64_t>(size));
}

std::vector<DirectoryEntry> DosFileSystem::search(std::string_view dos_pattern) {
    std::vector<DirectoryEntry> matches;
    for_each_match(dos_pattern, [&matches](const DirectoryEntry &entry) {
        matches.push_back(entry);
        return true;
    });
    return matches;
}

void DosFileSystem::for_each_match(std::string_view dos_pattern,
                                   const std::function<bool(const DirectoryEntry &)> &on_match) {
    const std::string pattern(dos_pattern);
    for_each_match_of_any(std::span(&pattern, 1), on_match);
}

void DosFileSystem::for_each_match_of_any(
    std::span<const std::string> dos_patterns,
    const std::function<bool(const DirectoryEntry &)> &on_match) {
    if (dos_patterns.empty())
        return;
    std::vector<std::string> name_patterns;
    std::string directory;
    for (const std::string &dos_pattern : dos_patterns) {
        const std::string text = host_form(dos_pattern);
        const std::size_t slash = text.rfind('/');
        if (name_patterns.empty())
            directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
        std::string name_pattern = slash == std::string::npos ? text : text.substr(slash + 1);
        if (!name_pattern.empty())
            name_patterns.push_back(std::move(name_pattern));
    }
    if (name_patterns.empty())
        return;
    fs::path host_directory;
    if (!directory.empty()) {
        FileError error = FileError::None;
        const std::optional<fs::path> resolved = resolve(directory, error);
        if (!resolved)
            return;
        host_directory = *resolved;
    }
    // Wildcards test the real name, so that "*.VOC" does not take "x.vocx" through its alias
    // X~1.VOC; a plain name may be the alias itself.
    const auto matches = [](const std::string &name_pattern, const DosNameIndex::Entry &entry) {
        return matches_pattern(name_pattern, entry.real_name) ||
               (!has_wildcards(name_pattern) && equal_any_case(name_pattern, entry.dos_name));
    };
    const DosNameIndex &index = index_cache_.index_of(host_directory, lister());
    for (const DosNameIndex::Entry &entry : index.entries()) {
        if (std::none_of(
                name_patterns.begin(), name_patterns.end(),
                [&](const std::string &name_pattern) { return matches(name_pattern, entry); }))
            continue;
        if (!on_match(
                DirectoryEntry{entry.dos_name, dos_size_of(host_directory / entry.real_name)}))
            return;
    }
}

bool DosFileSystem::exists(std::string_view dos_path) {
    FileError error = FileError::None;
    return resolve(dos_path, error).has_value();
}

bool DosFileSystem::found_as_written(std::string_view dos_path) {
    const fs::path path(host_form(dos_path));
    if (path.filename().empty())
        return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) ||
           fs::exists(fs::symlink_status(temporary_for(path), ec));
}

std::optional<fs::path> DosFileSystem::writing_target(std::string_view dos_path, FileError &error) {
    fs::path target;
    if (const std::optional<fs::path> existing = resolve(dos_path, error)) {
        target = *existing;
    } else {
        const std::string text = host_form(dos_path);
        const std::size_t slash = text.rfind('/');
        const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
        error = FileError::PathNotFound;
        if (name.empty() || name == "." || name == "..")
            return std::nullopt;
        fs::path directory;
        if (slash != std::string::npos) {
            const std::optional<fs::path> resolved = resolve(text.substr(0, slash + 1), error);
            if (!resolved) {
                error = FileError::PathNotFound;
                return std::nullopt;
            }
            directory = *resolved;
        }
        target = directory / name;
    }
    std::error_code ec;
    // A file kept elsewhere through a link (as dotfile managers keep them) stays there, and
    // the link stays a link.
    if (fs::is_symlink(target, ec)) {
        if (!may_write_through_link(target)) {
            error = FileError::AccessDenied;
            return std::nullopt;
        }
        fs::path linked = fs::canonical(target, ec);
        if (!ec)
            target = std::move(linked);
    }
    if (is_host_directory(target)) {
        error = FileError::AccessDenied;
        return std::nullopt;
    }
    error = FileError::None;
    return target;
}

namespace {

// The file's bytes up to max_bytes; nullopt when there is none; ReadError when it is longer
// or cannot be read.
FileError read_bounded(FileSystem &files, std::string_view dos_path, std::size_t max_bytes,
                       std::optional<std::string> &bytes) {
    FileError error = FileError::None;
    std::unique_ptr<ReadableFile> file = files.open(dos_path, error);
    if (file == nullptr)
        return error == FileError::FileNotFound ? FileError::None : FileError::ReadError;
    if (file->size() < 0 || static_cast<std::uint64_t>(file->size()) > max_bytes)
        return FileError::ReadError;
    // One byte past the limit tells a file that grew since its size was taken.
    std::string text;
    if (read_at_most(*file, max_bytes + 1, text) != FileError::None || text.size() > max_bytes)
        return FileError::ReadError;
    if (file->close() != FileError::None)
        return FileError::ReadError;
    bytes = std::move(text);
    return FileError::None;
}

} // namespace

FileError DosFileSystem::update_file(std::string_view dos_path, std::size_t max_bytes,
                                     const FileChange &change) {
    FileError error = FileError::None;
    const std::optional<fs::path> target = writing_target(dos_path, error);
    if (!target)
        return error == FileError::AccessDenied ? FileError::ReadError : error;
    const std::unique_ptr<DirectoryLock> lock = lock_directory(target->parent_path(), error);
    if (lock == nullptr)
        return error;
    // Under the lock no other board is writing its temporary file: whatever is at its name
    // now was left by a run that ended while saving, or planted there.
    remove_stale_temporary(temporary_for(*target));
    std::optional<std::string> current;
    if (const FileError read = read_bounded(*this, dos_path, max_bytes, current);
        read != FileError::None)
        return read;
    const std::optional<std::string> wanted = change(current);
    if (!wanted)
        return FileError::None;
    return replace_through_temporary(*target, *wanted);
}

// Renamed, never copied: a kill or a full disk part-way leaves the old file whole, and a
// reader that has the old file open goes on reading it.
FileError DosFileSystem::replace_through_temporary(const fs::path &target, std::string_view bytes) {
    if (must_stay_as_it_is(target))
        return FileError::AccessDenied;
    const fs::path temporary = temporary_for(target);
    if (const FileError written = write_temporary(temporary, bytes, mode_to_keep(target));
        written != FileError::None)
        return written;
    return rename_temporary(temporary, target);
}

FileError DosFileSystem::write_temporary(const fs::path &temporary, std::string_view bytes,
                                         std::optional<fs::perms> mode) {
    return write_new_temporary(temporary, bytes, mode);
}

FileError DosFileSystem::rename_temporary(const fs::path &temporary, const fs::path &target) {
    return rename_over(temporary, target);
}

bool DosFileSystem::may_write_through_link(const fs::path &link) {
    (void)link;
    return true;
}

std::unique_ptr<DosFileSystem::DirectoryLock>
DosFileSystem::lock_directory(const fs::path &directory, FileError &error) {
    (void)directory;
    error = FileError::None;
    return std::make_unique<DirectoryLock>();
}

std::string DosFileSystem::current_directory() {
    std::error_code ec;
    std::string path = fs::current_path(ec).string();
    if (ec || path.empty())
        return ".";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace host
