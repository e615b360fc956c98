// The host's file system on disk, counting how often it is asked for a directory's names: in a
// directory of thousands of sounds each listing costs milliseconds.
#pragma once

#include "host/dos_file_system.h"

#include <filesystem>
#include <string>
#include <vector>

namespace support {

class CountingFileSystem final : public host::DosFileSystem {
public:
    int listings = 0;

protected:
    std::vector<std::string> list_names(const std::filesystem::path &directory) override {
        ++listings;
        return DosFileSystem::list_names(directory);
    }
};

} // namespace support
