// The steps of replacing a file (host/file_replacement.h) on descriptors: the temporary made
// exclusively, its mode set on the descriptor, and both it and the directory synced, so that
// a link planted at its name is never followed and a power cut leaves the old file or the new.
#pragma once

#include "host/file_system.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

// As write_new_temporary, and the bytes are on the disk before it returns.
FileError write_new_temporary_synced(const std::filesystem::path &temporary, std::string_view bytes,
                                     std::optional<std::filesystem::perms> mode);
// As rename_over, and the rename is on the disk before it returns.
FileError rename_over_synced(const std::filesystem::path &temporary,
                             const std::filesystem::path &target);

} // namespace host
