// The DOS-shaped file system with the one thing standard C++ lacks: a lock between programs,
// so that two boards sharing a directory never undo each other's update of a file there.
#pragma once

#include "host/dos_file_system.h"

#include <chrono>

namespace host {

class LockingFileSystem final : public DosFileSystem {
public:
    // How long an update waits for another program to let go of the directory's lock.
    static constexpr std::chrono::milliseconds LockPatience{2000};

protected:
    // An advisory lock (flock) on the directory itself: it needs no file of its own, so none
    // can be left behind, and the system lets go of it when its holder ends in any way. Where
    // the file system has no such locks the update goes ahead without one.
    std::unique_ptr<DirectoryLock> lock_directory(const std::filesystem::path &directory,
                                                  FileError &error) override;
};

} // namespace host
