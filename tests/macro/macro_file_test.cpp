#include "macro/macro_file.h"

#include "base/program_state.h"
#include "support/temp_directory.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

namespace fs = std::filesystem;
using support::TempDirectory;
using support::TestSystem;

struct MacroFile : ::testing::Test {
    TempDirectory dir;
    support::CurrentDirectoryGuard in_dir{dir.path()};
    TestSystem t;
    macro::MacroBook &book = t.macro_book;

    macro::Macro one_key(std::uint8_t key) {
        macro::Macro m;
        m.steps.push_back(macro::MacroStep{key, 0});
        return m;
    }
    // Sets the macro in the book and saves it, as the end of a recording does.
    bool record(int digit, std::uint8_t key) {
        book.set(digit, one_key(key));
        return macro::save_macro(t.sys, digit);
    }
    fs::perms mode_of(std::string_view name) const {
        return fs::status(dir.path() / name).permissions();
    }
};

TEST_F(MacroFile, WithoutAFileTheBookIsEmptyAndTheFirstSaveMakesIt) {
    macro::load_macros(t.sys);
    EXPECT_FALSE(book.file_unreadable());
    for (int digit = 0; digit < 10; ++digit)
        EXPECT_TRUE(book.macro(digit).steps.empty()) << digit;
    EXPECT_TRUE(record(6, 'f'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "6 f:0\r\n");
}

TEST_F(MacroFile, IsFoundInAnyCase) {
    dir.write_file("sonikeys.mac", "2 b:5\n");
    macro::load_macros(t.sys);
    EXPECT_EQ(book.macro(2).steps, (std::vector<macro::MacroStep>{
                                       {'b', 5}
    }));
    EXPECT_TRUE(record(3, 'c'));
    EXPECT_EQ(dir.read_file("sonikeys.mac"), "2 b:5\n3 c:0\n");
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), std::nullopt);
}

TEST_F(MacroFile, AFileThatCannotBeReadIsNeverWrittenOver) {
    dir.make_directory("SONIKEYS.MAC");
    macro::load_macros(t.sys);
    EXPECT_TRUE(book.file_unreadable());
    EXPECT_FALSE(record(1, 'a'));
    EXPECT_TRUE(fs::is_directory(dir.path() / "SONIKEYS.MAC"));
    EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAC.tmp"));
}

TEST_F(MacroFile, ASaveKeepsWhatAnotherBoardSavedMeanwhile) {
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n3 c:0\r\n");
    macro::load_macros(t.sys);
    // Another board in the directory records macros 3 and 5 after this one started.
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n3 w:7\r\n5 e:0\r\n");
    EXPECT_TRUE(record(1, 'b'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 b:0\r\n3 w:7\r\n5 e:0\r\n");
    EXPECT_TRUE(record(7, 'g'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 b:0\r\n3 w:7\r\n5 e:0\r\n7 g:0\r\n");
    // The other board's file going away takes nothing of this board's recording with it.
    fs::remove(dir.path() / "SONIKEYS.MAC");
    EXPECT_TRUE(record(2, 'b'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "2 b:0\r\n");
}

TEST_F(MacroFile, AReadOnlyFileIsNeverReplaced) {
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n");
    const fs::perms read_only =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir.path() / "SONIKEYS.MAC", read_only);
    macro::load_macros(t.sys);
    EXPECT_EQ(book.macro(1).steps.size(), 1u);
    EXPECT_FALSE(record(2, 'b'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:0\r\n");
    EXPECT_EQ(mode_of("SONIKEYS.MAC"), read_only);
    EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAC.tmp"));
    EXPECT_EQ(book.macro(2).steps.size(), 1u); // kept for the run
}

TEST_F(MacroFile, AReadOnlyDirectoryTakesNothing) {
    const fs::path locked = dir.make_directory("locked");
    support::CurrentDirectoryGuard in_locked(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::FILE *probe = std::fopen((locked / "probe").c_str(), "wb");
    if (probe != nullptr) {
        std::fclose(probe);
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "this user may write in a read-only directory";
    }
    macro::load_macros(t.sys);
    EXPECT_FALSE(book.file_unreadable());
    EXPECT_FALSE(record(4, 'd'));
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(MacroFile, AFullDiskLeavesTheFileAsItWasAndNoTemporaryFile) {
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n");
    macro::load_macros(t.sys);
    // Where the temporary file goes, every write fails for want of space.
    fs::create_symlink("/dev/full", dir.path() / "SONIKEYS.MAC.tmp");
    EXPECT_FALSE(record(2, 'b'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:0\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "SONIKEYS.MAC.tmp")));
}

TEST_F(MacroFile, ALinkedFileHasItsTargetRewrittenAndStaysALink) {
    const fs::path kept = dir.write_file("dotfiles/sonikeys.mac", "1 a:0\n");
    fs::create_symlink(kept, dir.path() / "SONIKEYS.MAC");
    macro::load_macros(t.sys);
    EXPECT_EQ(book.macro(1).steps.size(), 1u);
    EXPECT_TRUE(record(2, 'b'));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "SONIKEYS.MAC"));
    EXPECT_EQ(dir.read_file("dotfiles/sonikeys.mac"), "1 a:0\n2 b:0\n");
    EXPECT_FALSE(fs::exists(dir.path() / "dotfiles/sonikeys.mac.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAC.tmp"));
}

TEST_F(MacroFile, ATemporaryFileLeftByAKilledBoardIsRemovedAtStart) {
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n");
    dir.write_file_of_size("SONIKEYS.MAC.tmp", 1 << 20);
    macro::load_macros(t.sys);
    EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAC.tmp"));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:0\r\n");
    EXPECT_EQ(book.macro(1).steps.size(), 1u);
}

} // namespace
