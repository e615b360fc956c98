// The lock between programs that standard C++ lacks: an advisory lock on a directory, taken
// by every board that rewrites a file there, so that two boards sharing a directory never
// undo each other's update.
#pragma once

#include "host/dos_file_system.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace host {

// How long an update waits for another program to let go of the directory's lock. Updates
// run on the key loop, so this is a pause a user may notice at the end of a recording; a
// board saving its macro holds the lock for a few milliseconds.
constexpr std::chrono::milliseconds DirectoryLockPatience{250};

// The directory itself is locked (flock): no lock file is needed, so none can be left
// behind, and the system lets go when the holder ends in any way. Where the file system has
// no such locks, or the directory cannot be opened, the answer holds nothing and the update
// goes ahead without one; nullptr with LockViolation when another holder did not let go
// within `patience`, since a program holding it for ever must not freeze the board.
std::unique_ptr<DosFileSystem::DirectoryLock>
lock_directory_waiting(const std::filesystem::path &directory, std::chrono::milliseconds patience,
                       FileError &error);

} // namespace host
