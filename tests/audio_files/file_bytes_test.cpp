// The tools' file reader: a bounded read takes no more than its bound and still tells the
// whole length of a file; a whole read takes everything; a pipe, which may never end, is read
// no further than its bound.
#include "audio_files/file_bytes.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string text_of(const std::vector<std::byte> &bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

std::string pattern(std::size_t bytes) {
    std::string out;
    // The letters repeat every 26 bytes, so byte 26 is 'a' again. A read that starts at a wrong
    // offset or drops a byte shows up as a mismatch, unless the slip is a multiple of 26.
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>('a' + i % 26));
    return out;
}

TEST(FileBytes, ABoundedReadTakesTheStartAndTellsTheWholeLength) {
    support::TempDirectory dir;
    struct Case {
        const char *what;
        std::size_t file_bytes, bound;
    };
    // The cases sit below, on and above the bound. With 400000 bytes and a bound of 327675 the
    // start holds 327675 bytes, while file_bytes must still say 400000.
    const Case cases[] = {
        {"empty",                    0,      10    },
        {"shorter than the bound",   100,    1000  },
        {"exactly the bound",        65536,  65536 },
        {"longer, over many pieces", 400000, 327675},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content = pattern(c.file_bytes);
        const std::string path = dir.write_file("f.bin", content).string();
        const auto start = voice::read_file_start(path, c.bound);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->file_bytes, c.file_bytes);
        // substr clips its count to what is there, so the same expression holds for a 100-byte
        // file under a bound of 1000 and for an empty one.
        EXPECT_EQ(text_of(start->bytes), content.substr(0, c.bound));
        const auto whole = voice::read_file_bytes(path);
        ASSERT_TRUE(whole);
        EXPECT_EQ(text_of(*whole), content);
    }
}

TEST(FileBytes, ASparseFileIsNotReadPastTheBound) {
    support::TempDirectory dir;
    // The shift is done in uintmax_t because 8 << 30, which is 8 GiB, does not fit in a 32-bit
    // int.
    const std::uintmax_t size = std::uintmax_t{8} << 30;
    const std::string path = dir.write_file_of_size("huge.bin", size).string();
    const auto start = voice::read_file_start(path, 1000);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->file_bytes, size);
    EXPECT_EQ(start->bytes.size(), 1000u);
}

TEST(FileBytes, APipeIsReadNoFurtherThanOneBytePastTheBound) {
    support::TempDirectory dir;
    const std::string path = dir.write_file("f.bin", pattern(200000)).string();
    struct Case {
        const char *what;
        std::string writer; // of the pipe
        std::size_t bound;
        std::string start;
        bool more;
    };
    // The pipe of exactly 200000 bytes is the delicate case: the reader has all it may keep, and
    // must still find the end of the stream to report that there is no more.
    const Case cases[] = {
        {"a pipe longer than the bound",  "cat '" + path + "'", 1000,   pattern(1000),   true },
        {"a pipe shorter than the bound", "cat '" + path + "'", 300000, pattern(200000), false},
        {"a pipe exactly the bound",      "cat '" + path + "'", 200000, pattern(200000), false},
        {"an endless pipe",               "yes",                4,      "y\ny\n",        true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fifo = (dir.path() / "pipe").string();
        // Each case uses the same name, and mkfifo fails on a name that exists. Removing a pipe
        // that is not there yet, as in the first case, is no error.
        std::filesystem::remove(fifo);
        // Opening a pipe for writing waits for a reader, so the writer runs in the background;
        // otherwise system() would not return to let the read below begin. Closing the read end is
        // what ends the endless writer.
        ASSERT_EQ(std::system(
                      ("mkfifo '" + fifo + "' && (" + c.writer + " >'" + fifo + "' 2>/dev/null &)")
                          .c_str()),
                  0);
        const auto start = voice::read_file_start(fifo, c.bound);
        ASSERT_TRUE(start);
        EXPECT_TRUE(start->stream);
        EXPECT_EQ(start->more, c.more);
        EXPECT_EQ(text_of(start->bytes), c.start);
        // A pipe has no length to ask for, so file_bytes counts the bytes kept: 4 for the endless
        // one, without the byte that proved there was more.
        EXPECT_EQ(start->file_bytes, c.start.size());
    }
}

TEST(FileBytes, AMissingFileIsNoFile) {
    support::TempDirectory dir;
    EXPECT_FALSE(voice::read_file_start((dir.path() / "none").string(), 10));
    EXPECT_FALSE(voice::read_file_bytes((dir.path() / "none").string()));
}

} // namespace
