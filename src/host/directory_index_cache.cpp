#include "host/directory_index_cache.h"

#include <chrono>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

namespace {

// Coarser than any file system's clock for a directory's time: FAT keeps two seconds.
constexpr auto ChangeGranularity = std::chrono::seconds(3);
// The sound directories of a few banks and the current one; past that, start afresh.
constexpr std::size_t DirectoriesKept = 16;

} // namespace

const DosNameIndex &DirectoryIndexCache::index_of(const fs::path &directory, const Lister &list) {
    std::error_code ec;
    const fs::path host_directory = directory.empty() ? "." : directory;
    const fs::file_time_type modified = fs::last_write_time(host_directory, ec);
    if (ec)
        return no_names_;
    const fs::path absolute = fs::absolute(host_directory, ec);
    if (ec)
        return no_names_;
    // Not normalised: "link/.." is not the directory holding the link, and two spellings of
    // one directory only cost a second listing.
    const std::string key = absolute.string();
    const auto known = listed_.find(key);
    if (known != listed_.end() && known->second.settled && known->second.modified == modified)
        return known->second.index;

    // A directory changed within a tick of its clock (2 s on FAT) before it was listed may
    // change again without its time moving; until it has settled, every lookup lists it.
    const fs::file_time_type listed_at = fs::file_time_type::clock::now();
    const bool settled = modified < listed_at - ChangeGranularity;
    std::vector<std::string> names = list(host_directory);
    if (known != listed_.end() && known->second.index.real_names() == names) {
        known->second.modified = modified;
        known->second.settled = settled;
        return known->second.index;
    }
    if (listed_.size() >= DirectoriesKept)
        listed_.clear();
    ListedDirectory &entry = listed_[key];
    entry.modified = modified;
    entry.settled = settled;
    entry.index = DosNameIndex(std::move(names));
    return entry.index;
}

} // namespace host
