// The macro file is read only when it is a regular file of a sane size: anything else is a
// file that cannot be read, so the board neither hangs nor fills its memory, and never writes
// over it.
#include "macro/macro_file.h"

#include "base/program_state.h"
#include "support/test_system.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t MacroFileMaxBytes = macro::MaxMacroFileBytes;

// load_macros is given no path, so the fixture makes its own directory the current one. The order
// of the members matters: in_dir needs dir, and book refers into t.
struct MacroFileLimits : ::testing::Test {
    support::TempDirectory dir;
    support::CurrentDirectoryGuard in_dir{dir.path()};
    support::TestSystem t;
    macro::MacroBook &book = t.macro_book;
};

TEST_F(MacroFileLimits, SpecialOrHugeFilesCannotBeRead) {
    struct Case {
        const char *what;
        void (*make)(const fs::path &);
    };
    const Case cases[] = {
        {"a FIFO",                  [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero",     [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }     },
        {"a sparse file of 2 GB",
         [](const fs::path &p) {
             // The file starts with a valid macro 1, so finding no steps later shows that the
             // whole file was refused, not that it held nothing.
             std::ofstream(p) << "1 a:0\r\n";
             fs::resize_file(p, std::uintmax_t{2} << 30);
         }                                                                                            },
        {"one byte past the limit",
         [](const fs::path &p) {
             std::ofstream(p) << "1 a:0\r\n";
             fs::resize_file(p, MacroFileMaxBytes + 1);
         }                                                                                            },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path() / "SONIKEYS.MAC";
        // Removes the previous row's file, and for the link only the link itself; on the first row
        // there is nothing to remove, which is no error.
        fs::remove(file);
        c.make(file);
        // Starts each row with a fresh book, so that an unreadable mark left by the row before
        // cannot pass for this one's.
        book = macro::MacroBook{};
        macro::load_macros(t.sys);
        EXPECT_TRUE(book.file_unreadable());
        EXPECT_TRUE(book.macro(1).steps.empty());
        EXPECT_FALSE(macro::save_macro(t.sys, 1));
    }
}

TEST_F(MacroFileLimits, AFileAtTheLimitIsRead) {
    const fs::path file = dir.write_file("SONIKEYS.MAC", "1 a:0\r\n");
    // Growing the file fills it with zero bytes up to exactly the limit. They must add nothing to
    // the one step read from the first line.
    fs::resize_file(file, MacroFileMaxBytes);
    macro::load_macros(t.sys);
    EXPECT_FALSE(book.file_unreadable());
    EXPECT_EQ(book.macro(1).steps, (std::vector<macro::MacroStep>{
                                       {'a', 0}
    }));
}

} // namespace
