/*
 * Gives a test a directory of its own and can make one current while a guard lives. Construction
 * throws on failure, while both destructors swallow errors through an error_code. A guard declared
 * after its directory is destroyed first, so the process has left the directory before it is
 * removed.
 */
#include "temp_directory.h"
#include "read_file.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace support {

namespace fs = std::filesystem;

TempDirectory::TempDirectory() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() /
            ("sonikeys-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        // create_directory returns false for a name that already exists, so another run's
        // directory is not taken over; the loop tries a new name.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

// Permissions are added before the iterator steps, so a locked directory is opened up before the
// walk descends into it.
TempDirectory::~TempDirectory() {
    std::error_code ec;
    // Tests may take permissions away; give them back so that everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TempDirectory::write_file(std::string_view relative, std::string_view bytes) {
    // The path must be relative: joining an absolute one would replace path_ altogether.
    const fs::path file = path_ / fs::path(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

fs::path TempDirectory::write_file_of_size(std::string_view relative, std::uintmax_t bytes) {
    // The file starts empty and is then extended with zeros, so a large size needs no buffer.
    const fs::path file = write_file(relative);
    fs::resize_file(file, bytes);
    return file;
}

fs::path TempDirectory::make_directory(std::string_view relative) {
    const fs::path directory = path_ / fs::path(relative);
    fs::create_directories(directory);
    return directory;
}

std::optional<std::string> TempDirectory::read_file(std::string_view relative) const {
    return support::read_file(path_ / fs::path(relative));
}

CurrentDirectoryGuard::CurrentDirectoryGuard(const fs::path &directory)
    : previous_(fs::current_path()) {
    fs::current_path(directory);
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

} // namespace support
