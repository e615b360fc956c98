// make_demo_sounds DIRECTORY: writes the demo voice files and their bank file SOUND.1.
#include "demo_sounds.h"

#include "audio_files/file_bytes.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool same_content(const std::filesystem::path &path, const std::string &bytes) {
    const std::optional<std::vector<std::byte>> old = voice::read_file_bytes(path.string());
    return old && std::equal(old->begin(), old->end(), bytes.begin(), bytes.end(),
                             [](std::byte a, char b) { return a == std::byte(b); });
}

// A board running in the directory may be reading a file while a build rewrites it: the new
// bytes go to a file of their own, renamed into place. A file that holds them already is left
// untouched.
bool write_if_changed(const std::filesystem::path &path, const std::string &bytes) {
    if (same_content(path, bytes))
        return true;
    std::random_device entropy;
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(entropy());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::string as_text(const std::vector<std::byte> &bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_demo_sounds DIRECTORY\n", stderr);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    try {
        std::filesystem::create_directories(directory);
        const std::vector<demo::DemoSound> sounds = demo::make_demo_sounds();
        for (const demo::DemoSound &sound : sounds) {
            if (!write_if_changed(directory / sound.file_name, as_text(sound.voc))) {
                std::fprintf(stderr, "make_demo_sounds: cannot write %s\n",
                             (directory / sound.file_name).c_str());
                return 1;
            }
        }
        if (!write_if_changed(directory / "SOUND.1",
                              demo::bank_file_text(demo::DemoBankName, sounds))) {
            std::fprintf(stderr, "make_demo_sounds: cannot write %s\n",
                         (directory / "SOUND.1").c_str());
            return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make_demo_sounds: %s\n", error.what());
        return 1;
    }
    return 0;
}
