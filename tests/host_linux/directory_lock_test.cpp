/*
 * Checks that update_file holds a lock on the directory while it reads, changes and replaces a
 * file, so that two boards saving at once do not lose each other's lines. The fixture plays the
 * other board by taking the same lock through a descriptor of its own.
 */
#include "host/linux/posix_file_system.h"

#include "temp_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using host::FileError;

// A directory of its own, and a second program's hold on its lock, as another board saving.
struct DirectoryLock : ::testing::Test {
    support::TempDirectory scratch;
    const fs::path &dir = scratch.path();
    host::PosixFileSystem files;
    int held_fd = -1;

    void TearDown() override { let_go(); }
    void hold_lock() {
        // flock belongs to the open file, not to the process, so a separate open of the directory
        // shuts out an update even within this one program. Closing the descriptor in let_go gives
        // the lock up.
        held_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held_fd, 0);
        ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);
    }
    void let_go() {
        if (held_fd >= 0)
            ::close(held_fd);
        held_fd = -1;
    }
    void write(const std::string &name, const std::string &bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Adds a line to whatever the file holds when the update runs.
    FileError add_line(const std::string &line) {
        return files.update_file((dir / "SONIKEYS.MAC").string(), 4096,
                                 [&](const std::optional<std::string> &current) {
                                     // A missing file counts as empty, so the first line added
                                     // creates it.
                                     return std::optional<std::string>(current.value_or("") + line);
                                 });
    }
};

TEST_F(DirectoryLock, AnUpdateWaitsForTheHolderAndReadsWhatItWrote) {
    write("SONIKEYS.MAC", "1 a:0\n");
    hold_lock();
    // Starts as an error, so None can only come from the update itself.
    FileError error = FileError::ReadError;
    std::thread other_board([&] { error = add_line("2 b:0\n"); });
    // What the holder writes while it holds the lock is what the waiting update must read.
    write("SONIKEYS.MAC.tmp", "3 c:0\n");
    fs::rename(dir / "SONIKEYS.MAC.tmp", dir / "SONIKEYS.MAC");
    let_go();
    // error and the file may be read only after the join, when the update has finished.
    other_board.join();
    EXPECT_EQ(error, FileError::None);
    EXPECT_EQ(read("SONIKEYS.MAC"), "3 c:0\n2 b:0\n");
}

TEST_F(DirectoryLock, AnUpdateGivesUpOnALockNeverLetGoAndWritesNothing) {
    write("SONIKEYS.MAC", "1 a:0\n");
    write("SONIKEYS.MAC.tmp", "the holder's temporary file");
    hold_lock();
    EXPECT_EQ(add_line("2 b:0\n"), FileError::LockViolation);
    EXPECT_EQ(read("SONIKEYS.MAC"), "1 a:0\n");
    // An update that wrote its temporary file before it had the lock would spoil the holder's.
    EXPECT_EQ(read("SONIKEYS.MAC.tmp"), "the holder's temporary file");
}

TEST_F(DirectoryLock, TheLockGoesWithTheUpdateAndLeavesNoFile) {
    EXPECT_EQ(add_line("1 a:0\n"), FileError::None);
    EXPECT_EQ(add_line("2 b:0\n"), FileError::None);
    EXPECT_EQ(read("SONIKEYS.MAC"), "1 a:0\n2 b:0\n");
    // This flock waits without a limit, so a lock left behind by the updates would hang the test
    // here.
    hold_lock(); // free again once the update is done
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"SONIKEYS.MAC"});
}

} // namespace
