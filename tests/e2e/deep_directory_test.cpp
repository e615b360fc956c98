// The real board in directories deeper than DOS's 86 characters: it starts there, and /D, /C
// and a bank file's directory line of that length find their files.
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Half a second of silence at 8,000 Hz: long enough that its "Playing" notice is still on the
// screen when a loaded machine lets the harness look (the fixture's own sound lasts 8 ms).
std::string sound_file() {
    std::string voc = voc_file();
    const std::size_t samples = 4000;
    const std::size_t length = samples + 2;
    voc.resize(26); // the header; the block follows
    voc += '\x01';
    voc += static_cast<char>(length & 0xFF);
    voc += static_cast<char>((length >> 8) & 0xFF);
    voc += static_cast<char>((length >> 16) & 0xFF);
    voc += static_cast<char>(0x83); // 256 - 1000000 / 8000 Hz
    voc += '\0';                    // 8-bit unpacked
    voc += std::string(samples, '\x80');
    voc += '\0';
    return voc;
}

// A directory some 450 bytes below the scratch directory, made on the way.
fs::path deep_directory(const ScratchDir &dir, const std::string &leaf) {
    fs::path path = dir.path();
    // Each level adds a name of 42 characters and a separator, so ten levels make 430 before the
    // leaf. Calls with different leaves share these parents, which create_directories accepts when
    // they already exist.
    for (int level = 0; level < 10; ++level)
        path /= "a directory name of forty-odd characters " + std::to_string(level);
    path /= leaf;
    fs::create_directories(path);
    return path;
}

// A failed ASSERT returns from this helper before the null file is used, but the calling test
// carries on.
void write_at(const fs::path &path, const std::string &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

TEST(DeepDirectories, TheBoardStartsAndPlaysFromAnyDepth) {
    ScratchDir dir;
    const fs::path here = deep_directory(dir, "here");
    ASSERT_GT(here.string().size(), 300u);
    write_at(here / "CT-VOICE.DRV", std::string(16, 'Z'));
    write_at(here / "BOOM.VOC", sound_file());
    Launch launch = sonikeys(dir);
    launch.cwd = here;
    PtyHarness term(launch);
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.send("a");
    EXPECT_TRUE(term.wait_for_text(playing_notice("BOOM.VOC"))) << term.dump();
}

// A directory whose path is exactly `length` bytes, below the scratch directory. A file in it
// has a path longer than the system takes, so files are made and removed from the directory
// itself.
class DirectoryOfLength {
public:
    DirectoryOfLength(const ScratchDir &dir, std::size_t length) : path_(dir.path()) {
        while (path_.string().size() < length) {
            const std::size_t left = length - path_.string().size() - 1;
            // No name of one byte is left for the last step: cut the one before it shorter.
            const std::size_t name = left > 200 ? (left - 200 < 2 ? 150 : 200) : left;
            path_ /= std::string(name, 'd');
        }
        fs::create_directories(path_);
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~DirectoryOfLength() {
        for (const std::string &name : files_)
            ::unlinkat(fd_, name.c_str(), 0);
        ::close(fd_);
    }
    DirectoryOfLength(const DirectoryOfLength &) = delete;
    DirectoryOfLength &operator=(const DirectoryOfLength &) = delete;

    const fs::path &path() const { return path_; }
    void write(const std::string &name, const std::string &bytes) {
        const int file =
            ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << name;
        files_.push_back(name);
        ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(file);
    }

private:
    fs::path path_;
    int fd_ = -1;
    std::vector<std::string> files_;
};

// Linux takes a current directory of up to 4,095 bytes, though the driver's path in it is
// longer than any path the system takes.
TEST(DeepDirectories, TheBoardStartsAndPlaysInTheLongestCurrentDirectory) {
    for (const std::size_t length : {std::size_t{4082}, std::size_t{4083}, std::size_t{4095}}) {
        SCOPED_TRACE(length);
        ScratchDir dir;
        DirectoryOfLength here(dir, length);
        ASSERT_EQ(here.path().string().size(), length);
        here.write("CT-VOICE.DRV", std::string(16, 'Z'));
        here.write("BOOM.VOC", sound_file());
        Launch launch = sonikeys(dir);
        launch.cwd = here.path();
        PtyHarness term(launch);
        ASSERT_TRUE(wait_for_board(term)) << term.dump();
        term.send("a");
        EXPECT_TRUE(term.wait_for_text(playing_notice("BOOM.VOC"))) << term.dump();
    }
}

TEST(DeepDirectories, OptionsAndTheBankDirectoryLineTakeLongPaths) {
    ScratchDir dir;
    const fs::path driver = deep_directory(dir, "driver");
    const fs::path sounds = deep_directory(dir, "sounds");
    const fs::path kit = deep_directory(dir, "kit");
    write_at(driver / "CT-VOICE.DRV", std::string(16, 'Z'));
    write_at(sounds / "AUTO.VOC", sound_file());
    write_at(kit / "KICK.VOC", sound_file());
    dir.write("SOUND.1", bank_file({"Deep kit", kit.string() + "/", "KICK.VOC;Kick"}));

    PtyHarness term(
        sonikeys(dir, {"/C" + driver.string() + "/", "/D" + sounds.string() + "/", "/B1"}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.send("a");
    EXPECT_TRUE(term.wait_for_text(playing_notice("KICK.VOC"))) << term.dump();

    PtyHarness auto_bank(sonikeys(dir, {"/C" + driver.string(), "/D" + sounds.string()}));
    ASSERT_TRUE(wait_for_board(auto_bank)) << auto_bank.dump();
    auto_bank.send("a");
    EXPECT_TRUE(auto_bank.wait_for_text(playing_notice("AUTO.VOC"))) << auto_bank.dump();
}

} // namespace
} // namespace e2e
