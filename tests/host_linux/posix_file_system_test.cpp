/*
 * Checks how files are opened and read: one test calls the non-blocking open directly on paths
 * that hold no regular file, the other goes through the file system object and reads a small file
 * to its end.
 */
#include "host/linux/posix_file_system.h"

#include "temp_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using host::FileError;

// Straight at the open, past the type check before it: this is what a FIFO swapped in at the
// last moment meets, and it must not wait for a writer.
TEST(OpenWithoutBlocking, RefusesWhatIsNotARegularFileOnceOpen) {
    support::TempDirectory dir;
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir.path() / "PIPE.VOC").c_str(), 0644), 0);
    struct Case {
        const char *what;
        fs::path path;
        FileError error;
    };
    const Case cases[] = {
        {"a FIFO",      dir.path() / "PIPE.VOC", FileError::AccessDenied},
        {"a device",    "/dev/zero",             FileError::AccessDenied},
        {"a directory", dir.path(),              FileError::AccessDenied},
        {"nothing",     dir.path() / "NONE.VOC", FileError::FileNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileError error = FileError::None;
        EXPECT_EQ(host::open_regular_file_without_blocking(c.path, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST(OpenWithoutBlocking, ReadsARegularFileInPieces) {
    support::TempDirectory dir;
    dir.write_file("TONE.VOC", "0123456789");
    host::PosixFileSystem files;
    FileError error = FileError::None;
    // The file was written as TONE.VOC, so this open also needs the name matched without regard to
    // case.
    auto file = files.open(dir.prefix() + "tone.voc", error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 10);
    std::array<std::byte, 4> chunk{};
    EXPECT_EQ(file->read(chunk, error), 4u);
    EXPECT_EQ(file->read(chunk, error), 4u);
    // Ten bytes in pieces of four come as 4, 4 and 2; this last read puts 8 and 9 at the front of
    // chunk.
    EXPECT_EQ(file->read(chunk, error), 2u);
    EXPECT_EQ(error, FileError::None);
    EXPECT_EQ(chunk[1], std::byte{'9'});
    EXPECT_EQ(file->close(), FileError::None);
    EXPECT_EQ(file->close(), FileError::ReadError);
}

} // namespace
