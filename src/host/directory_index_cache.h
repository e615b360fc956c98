// The names of the directories a board looks in, listed once and kept while each stays
// unchanged, so that a key press costs no listing of a directory of thousands of sounds.
#pragma once

#include "host/dos_names.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

class DirectoryIndexCache {
public:
    // The names of a host directory, in the host's order; empty when it cannot be listed.
    using Lister = std::function<std::vector<std::string>(const std::filesystem::path &)>;

    // The index of a host directory ("" is the current one), listed afresh through `list`
    // whenever its time has moved, or it changed too recently for its time to tell; empty
    // when it cannot be read.
    const DosNameIndex &index_of(const std::filesystem::path &directory, const Lister &list);

private:
    struct ListedDirectory {
        std::filesystem::file_time_type modified;
        // Changed long enough before it was listed that any later change shows in its time.
        bool settled = false;
        DosNameIndex index;
    };

    std::unordered_map<std::string, ListedDirectory> listed_;
    DosNameIndex no_names_;
};

} // namespace host
