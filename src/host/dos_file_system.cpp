#include "host/dos_file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <unordered_set>

namespace host {

namespace fs = std::filesystem;

namespace {

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_case(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), ascii_upper);
    return result;
}

bool equal_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

// Characters DOS accepts in a short name besides letters and digits; bytes above 127 pass
// too, as code-page letters did.
bool is_short_name_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128)
        return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool glob_matches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// "c:\sb\x" becomes "/sb/x": Linux has one tree, so a drive letter names nothing and is
// dropped, leaving the path absolute or relative as it was on its drive.
std::string host_form(std::string_view dos_path) {
    if (dos_path.size() >= 2 && dos_path[1] == ':' &&
        ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z')))
        dos_path.remove_prefix(2);
    std::string text(dos_path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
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

bool is_short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3)
        return false;
    if (dot != std::string_view::npos && extension.empty())
        return false;
    return std::all_of(base.begin(), base.end(), is_short_name_char) &&
           std::all_of(extension.begin(), extension.end(), is_short_name_char);
}

std::string short_alias(std::string_view long_name, int tail_number) {
    while (!long_name.empty() && long_name.front() == '.')
        long_name.remove_prefix(1);
    const std::size_t dot = long_name.rfind('.');
    auto clean = [](std::string_view part) {
        std::string result;
        for (const char c : part) {
            if (c == ' ' || c == '.')
                continue;
            result.push_back(is_short_name_char(c) ? ascii_upper(c) : '_');
        }
        return result;
    };
    std::string base = clean(long_name.substr(0, dot));
    std::string extension =
        dot == std::string_view::npos ? std::string{} : clean(long_name.substr(dot + 1));
    if (base.empty())
        base = "_";
    const std::string tail = "~" + std::to_string(tail_number);
    base = base.substr(0, 8 - std::min<std::size_t>(tail.size(), 7));
    extension = extension.substr(0, 3);
    return base + tail + (extension.empty() ? "" : "." + extension);
}

std::vector<std::string> dos_names_for(const std::vector<std::string> &names) {
    std::unordered_set<std::string> taken;
    for (const std::string &name : names)
        if (is_short_name(name))
            taken.insert(upper_case(name));
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (const std::string &name : names) {
        if (is_short_name(name)) {
            shown.push_back(name);
            continue;
        }
        std::string alias;
        for (int tail = 1;; ++tail) {
            alias = short_alias(name, tail);
            if (taken.insert(alias).second)
                break;
        }
        shown.push_back(alias);
    }
    return shown;
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
    if (glob_matches(pattern, name))
        return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return glob_matches(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

std::vector<ListedEntry> list_directory(const fs::path &directory) {
    std::vector<ListedEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(listing_path(directory),
                              fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ListedEntry entry;
        entry.real_name = it->path().filename().string();
        std::error_code kind_ec;
        entry.is_directory = it->is_directory(kind_ec);
        if (!entry.is_directory && it->is_regular_file(kind_ec)) {
            std::error_code size_ec;
            const std::uintmax_t size = it->file_size(size_ec);
            // DOS sizes are 32 bits; a larger file must not pass for a small one.
            if (!size_ec)
                entry.size_bytes = static_cast<std::uint32_t>(
                    std::min<std::uintmax_t>(size, std::numeric_limits<std::uint32_t>::max()));
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const ListedEntry &a, const ListedEntry &b) {
        const std::string ua = upper_case(a.real_name), ub = upper_case(b.real_name);
        return ua != ub ? ua < ub : a.real_name < b.real_name;
    });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ListedEntry &entry : entries)
        names.push_back(entry.real_name);
    const std::vector<std::string> shown = dos_names_for(names);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].dos_name = shown[i];
    return entries;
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
            const std::vector<ListedEntry> entries = list_directory(current);
            auto found = std::find_if(entries.begin(), entries.end(), [&](const ListedEntry &e) {
                return equal_any_case(e.real_name, part);
            });
            if (found == entries.end())
                found = std::find_if(entries.begin(), entries.end(), [&](const ListedEntry &e) {
                    return equal_any_case(e.dos_name, part);
                });
            if (found == entries.end()) {
                error =
                    last && !names_directory ? FileError::FileNotFound : FileError::PathNotFound;
                return std::nullopt;
            }
            next = current / found->real_name;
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
    if (is_host_directory(*path)) {
        error = FileError::AccessDenied;
        return nullptr;
    }
    errno = 0;
    std::FILE *file = std::fopen(path->c_str(), "rb");
    if (file == nullptr) {
        error = error_from_errno(errno);
        return nullptr;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(*path, ec);
    error = FileError::None;
    return std::make_unique<HostFile>(file, ec ? 0 : static_cast<std::int64_t>(size));
}

std::vector<DirectoryEntry> DosFileSystem::search(std::string_view dos_pattern) {
    const std::string text = host_form(dos_pattern);
    const std::size_t slash = text.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    const std::string name_pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name_pattern.empty())
        return {};
    fs::path host_directory;
    if (!directory.empty()) {
        FileError error = FileError::None;
        const std::optional<fs::path> resolved = resolve(directory, error);
        if (!resolved)
            return {};
        host_directory = *resolved;
    }
    // Wildcards test the real name, so that "*.VOC" does not take "x.vocx" through its alias
    // X~1.VOC; a plain name may be the alias itself.
    const bool plain = !has_wildcards(name_pattern);
    std::vector<DirectoryEntry> matches;
    for (const ListedEntry &entry : list_directory(host_directory)) {
        if (matches_pattern(name_pattern, entry.real_name) ||
            (plain && equal_any_case(name_pattern, entry.dos_name)))
            matches.push_back(DirectoryEntry{entry.dos_name, entry.size_bytes});
    }
    return matches;
}

bool DosFileSystem::exists(std::string_view dos_path) {
    FileError error = FileError::None;
    return resolve(dos_path, error).has_value();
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

fs::path temporary_for(const fs::path &target) {
    return target.parent_path() / (target.filename().string() + ".tmp");
}

// A file the user marked read-only (no write permission for anyone, which root too is held
// to), one this user may not write, or anything but a plain file is never replaced: the
// rename would succeed all the same, since it needs only the directory.
bool must_stay_as_it_is(const fs::path &target) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (ec || !fs::exists(status))
        return false;
    if (!fs::is_regular_file(status))
        return true;
    constexpr fs::perms AnyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & AnyWrite) == fs::perms::none)
        return true;
    errno = 0;
    std::FILE *file = std::fopen(target.c_str(), "r+b");
    if (file == nullptr)
        return errno == EACCES || errno == EPERM || errno == EROFS;
    std::fclose(file);
    return false;
}

FileError write_through_temporary(const fs::path &target, std::string_view bytes) {
    if (must_stay_as_it_is(target))
        return FileError::AccessDenied;
    const fs::path temporary = temporary_for(target);
    std::error_code ec;
    errno = 0;
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return error_from_errno(errno);
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        fs::remove(temporary, ec);
        return FileError::WriteError;
    }
    // No fsync (POSIX only): the program ending at any point leaves the old file or the new
    // one, whole; only a power cut before the system writes its cache could lose the new one.
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old))
        fs::permissions(temporary, old.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return FileError::AccessDenied;
    }
    return FileError::None;
}

constexpr std::size_t UpdateChunkBytes = 4096;

// The file's bytes up to max_bytes; nullopt when there is none; ReadError when it is longer
// or cannot be read.
FileError read_bounded(FileSystem &files, std::string_view dos_path, std::size_t max_bytes,
                       std::optional<std::string> &bytes) {
    FileError error = FileError::None;
    std::unique_ptr<ReadableFile> file = files.open(dos_path, error);
    if (file == nullptr)
        return error == FileError::FileNotFound ? FileError::None : FileError::ReadError;
    std::string text;
    std::array<std::byte, UpdateChunkBytes> chunk{};
    for (;;) {
        const std::size_t got = file->read(chunk, error);
        if (error != FileError::None || text.size() + got > max_bytes)
            return FileError::ReadError;
        text.append(reinterpret_cast<const char *>(chunk.data()), got);
        if (got < chunk.size())
            break;
    }
    if (file->close() != FileError::None)
        return FileError::ReadError;
    bytes = std::move(text);
    return FileError::None;
}

} // namespace

FileError DosFileSystem::replace_file(std::string_view dos_path, std::string_view bytes) {
    FileError error = FileError::None;
    const std::optional<fs::path> target = writing_target(dos_path, error);
    if (!target)
        return error;
    return write_through_temporary(*target, bytes);
}

FileError DosFileSystem::update_file(std::string_view dos_path, std::size_t max_bytes,
                                     const FileChange &change) {
    FileError error = FileError::None;
    const std::optional<fs::path> target = writing_target(dos_path, error);
    if (!target)
        return error == FileError::AccessDenied ? FileError::ReadError : error;
    const std::unique_ptr<DirectoryLock> lock = lock_directory(target->parent_path(), error);
    if (lock == nullptr)
        return error;
    // Under the lock no other board is writing its temporary file: one that is there now was
    // left by a run that ended while saving.
    std::error_code ec;
    const fs::path temporary = temporary_for(*target);
    if (fs::is_regular_file(fs::symlink_status(temporary, ec)))
        fs::remove(temporary, ec);
    std::optional<std::string> current;
    if (const FileError read = read_bounded(*this, dos_path, max_bytes, current);
        read != FileError::None)
        return read;
    const std::optional<std::string> wanted = change(current);
    if (!wanted)
        return FileError::None;
    return write_through_temporary(*target, *wanted);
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
