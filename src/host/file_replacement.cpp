/*
 * Swaps a file's contents by way of a sibling temporary, with failures reported as FileError
 * values or plain answers. The checks and the old mode are taken from the target while it still
 * exists, a leftover temporary is cleared next, and only then can the exclusive create succeed.
 * The rename comes last, so until then the target keeps its old bytes.
 */
#include "host/file_replacement.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

fs::path temporary_for(const fs::path &target) {
    // SAVE.DAT gives SAVE.DAT.tmp; sharing the directory keeps the rename within one file system.
    return target.parent_path() / (target.filename().string() + ".tmp");
}

bool must_stay_as_it_is(const fs::path &target) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (ec || !fs::exists(status))
        return false;
    if (!fs::is_regular_file(status))
        return true;
    constexpr fs::perms AnyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Mode 0444 leaves no write bit, so this answers before the open below, which root would pass.
    if ((status.permissions() & AnyWrite) == fs::perms::none)
        return true;
    errno = 0;
    // "r+b" neither creates nor truncates, so the probe leaves the bytes alone.
    std::FILE *file = std::fopen(target.c_str(), "r+b");
    if (file == nullptr)
        return errno == EACCES || errno == EPERM || errno == EROFS;
    std::fclose(file);
    return false;
}

std::optional<fs::perms> mode_to_keep(const fs::path &target) {
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (ec || !fs::exists(old))
        return std::nullopt;
    return old.permissions();
}

void remove_stale_temporary(const fs::path &temporary) {
    std::error_code ec;
    // The link itself is examined, so a dangling one is still found.
    const fs::file_status status = fs::symlink_status(temporary, ec);
    if (!ec && fs::exists(status) && !fs::is_directory(status))
        fs::remove(temporary, ec); // a link goes, never what it points to
}

FileError write_new_temporary(const fs::path &temporary, std::string_view bytes,
                              std::optional<fs::perms> mode) {
    // "x": created here or not at all, so that nothing already at the name, a link
    // included, is ever written through.
    std::FILE *file = std::fopen(temporary.c_str(), "wbx");
    if (file == nullptr)
        return FileError::AccessDenied;
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may fail only here; standing left of &&, flush and close run even after a
    // short write.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    std::error_code ec;
    if (written && mode)
        fs::permissions(temporary, *mode, ec);
    if (!written || ec) {
        fs::remove(temporary, ec);
        return FileError::WriteError;
    }
    return FileError::None;
}

FileError rename_over(const fs::path &temporary, const fs::path &target) {
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return FileError::AccessDenied;
    }
    return FileError::None;
}

} // namespace host
