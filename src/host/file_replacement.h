// Putting new bytes in place of a file, all or nothing: they are written to a temporary file
// beside it, which is then renamed over it. These are the steps in standard C++; the Linux
// host has its own, on descriptors (host/linux/posix_file_replacement.h).
#pragma once

#include "host/file_system.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

// The file's name with ".tmp" added, in the file's directory.
std::filesystem::path temporary_for(const std::filesystem::path &target);

// A file the user marked read-only (no write permission for anyone, which root too is held
// to), one this user may not write, or anything but a plain file is never replaced: the
// rename would succeed all the same, since it needs only the directory.
bool must_stay_as_it_is(const std::filesystem::path &target);

// The mode the new file takes: the old file's, or nullopt for a new one (the system's
// default for a new file).
std::optional<std::filesystem::perms> mode_to_keep(const std::filesystem::path &target);

// Whatever is at the temporary's name but a directory: a file a killed save left, or a link
// or a FIFO planted there, which must never be written through. Only the holder of the
// directory's lock may call it, since another board's save in progress would go too.
void remove_stale_temporary(const std::filesystem::path &temporary);

// Makes the temporary, never taking one already there (a link planted at its name included),
// writes the bytes and gives it `mode`. On any failure no temporary is left.
FileError write_new_temporary(const std::filesystem::path &temporary, std::string_view bytes,
                              std::optional<std::filesystem::perms> mode);
// Renames the written temporary over the file; on failure the temporary goes.
FileError rename_over(const std::filesystem::path &temporary, const std::filesystem::path &target);

} // namespace host
