#include "macro/macro_file.h"

#include "base/program_state.h"
#include "host/dos_file_system.h"
#include "support/child_process.h"
#include "support/counting_file_system.h"
#include "support/test_system.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using support::TempDirectory;
using support::TestSystem;

// Declaration order matters here: dir has to exist before in_dir takes its path, and t before book
// is bound to its member. Destruction runs in reverse, so the guard goes before the directory it
// points to.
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
        // The book has to be set first, because save_macro gets only the digit and takes the steps
        // from the book.
        book.set(digit, one_key(key));
        return macro::save_macro(t.sys, digit);
    }
    fs::perms mode_of(std::string_view name) const {
        return fs::status(dir.path() / name).permissions();
    }
};

TEST_F(MacroFile, WithoutAFileTheBookIsEmptyAndTheFirstSaveMakesIt) {
    macro::load_macros(t.sys);
    // A missing file does not count as an unreadable one. The flag stays false, which is what lets
    // the save below create the file.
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
    // The save keeps to the name and the line ending it finds. The existing line ends in a bare
    // line feed, so the new one does too, where a file made from nothing gets CR LF.
    EXPECT_EQ(dir.read_file("sonikeys.mac"), "2 b:5\n3 c:0\n");
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), std::nullopt);
}

TEST_F(MacroFile, AFileThatCannotBeReadIsNeverWrittenOver) {
    // A directory under the file's name makes reading fail for every user, which taking away
    // permissions would not do.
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
    // The save has to read the file again and replace only the line of its own digit. Macro 3
    // comes out as w:7 although this book loaded c:0, and macro 5 survives although it was not
    // there at load time.
    EXPECT_TRUE(record(1, 'b'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 b:0\r\n3 w:7\r\n5 e:0\r\n");
    EXPECT_TRUE(record(7, 'g'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 b:0\r\n3 w:7\r\n5 e:0\r\n7 g:0\r\n");
    // The other board's file going away takes nothing of this board's recording with it.
    fs::remove(dir.path() / "SONIKEYS.MAC");
    // With the file gone, the save starts a new one holding just macro 2. Macros 1 and 7, saved
    // earlier in this run, are not written back from the book.
    EXPECT_TRUE(record(2, 'b'));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "2 b:0\r\n");
}

TEST_F(MacroFile, AReadOnlyFileIsNeverReplaced) {
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n");
    const fs::perms read_only =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // The directory stays writable, and on POSIX a rename over a file asks permission of the
    // directory alone, so the save has to respect the file's own mode.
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
    // Search permission stays, so names inside can still be looked up and found absent; only
    // creating entries is denied.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Some users, such as root, are not bound by the mode bits. If the probe can be created, the
    // refusal expected below would not happen, so the test is skipped.
    std::FILE *probe = std::fopen((locked / "probe").c_str(), "wb");
    if (probe != nullptr) {
        std::fclose(probe);
        // GTEST_SKIP returns from the test at once, so the rights are given back before it.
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
    // A limit on the size of any file this process writes fails every write past its first
    // bytes, as a full disk does; set in a child, so that the test itself keeps no limit.
    const int saved = support::exit_code_in_child([this] {
        const rlimit few_bytes{4, 4};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &few_bytes) != 0)
            return 2;
        return record(2, 'b') ? 1 : 0;
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:0\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "SONIKEYS.MAC.tmp")));
}

TEST_F(MacroFile, ALinkedFileHasItsTargetRewrittenAndStaysALink) {
    const fs::path kept = dir.write_file("dotfiles/sonikeys.mac", "1 a:0\n");
    fs::create_symlink(kept, dir.path() / "SONIKEYS.MAC");
    macro::load_macros(t.sys);
    EXPECT_EQ(book.macro(1).steps.size(), 1u);
    EXPECT_TRUE(record(2, 'b'));
    // Replacing the entry under this name would turn the link into a plain file, so the new
    // contents have to go to the target. The last two checks look for leftovers beside the target
    // and beside the link.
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

// Another program holding the directory's lock past the wait, as a board hung while saving.
struct LockedFileSystem : host::DosFileSystem {
    bool locked = true;
    std::unique_ptr<DirectoryLock> lock_directory(const fs::path &directory,
                                                  host::FileError &error) override {
        if (!locked)
            return DosFileSystem::lock_directory(directory, error);
        error = host::FileError::LockViolation;
        return nullptr;
    }
};

// A lock never let go is no bad file: the book stays unread until the lock is had, and what
// was recorded meanwhile is kept when the file is read at last.
TEST(MacroFileLocked, IsReadOnceTheLockIsHadAndKeepsWhatWasRecordedMeanwhile) {
    TempDirectory dir;
    dir.write_file("SONIKEYS.MAC", "1 a:0\r\n");
    support::CurrentDirectoryGuard in_dir{dir.path()};
    TestSystem t;
    LockedFileSystem files;
    base::System sys{t.state, t.console, t.heap,       t.exit,        files,
                     t.clock, t.driver,  t.macro_book, t.macro_player};
    macro::MacroBook &book = t.macro_book;

    macro::load_macros_if_unread(sys);
    EXPECT_FALSE(book.loaded());
    EXPECT_FALSE(book.file_unreadable());
    macro::Macro recorded;
    recorded.steps.push_back(macro::MacroStep{'b', 0});
    book.set(2, recorded);
    EXPECT_FALSE(macro::save_macro(sys, 2));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:0\r\n");

    files.locked = false;
    macro::load_macros_if_unread(sys);
    EXPECT_TRUE(book.loaded());
    EXPECT_EQ(book.macro(1).steps.size(), 1u);
    EXPECT_EQ(book.macro(2).steps, (std::vector<macro::MacroStep>{
                                       {'b', 0}
    }));
    EXPECT_TRUE(macro::save_macro(sys, 2));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "1 a:0\r\n2 b:0\r\n");
}

// Learning that the file is in the directory in no case takes a listing, so start-up reads
// the file only when it, or what a killed save left of it, is there under the board's name.
TEST(MacroFileAtStart, IsReadWhenItsNameIsFoundAsWrittenAndListsNothingOtherwise) {
    // The two flags describe the moment right after load_macros_at_start; the key count holds only
    // after load_macros_if_unread has run.
    struct Case {
        const char *what;
        std::map<std::string, std::string> files;
        bool read_at_start;
        bool lists;
        std::size_t keys_of_macro_1; // once the file has been read
    };
    const Case cases[] = {
        {"no file",                                  {},                                false, false, 0},
        {"the file under the board's name",          {{"SONIKEYS.MAC", "1 a:0\r\n"}},   true,  false, 1},
        {"the file in another case",                 {{"sonikeys.mac", "1 a:0 b:5\n"}}, false, false, 2},
        {"only a temporary file a killed save left",
         {{"SONIKEYS.MAC.tmp", std::string(4096, '1')}},
         true,                                                                                 true,
         0                                                                                             },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        for (const auto &[name, bytes] : c.files)
            dir.write_file(name, bytes);
        support::CurrentDirectoryGuard in_dir{dir.path()};
        TestSystem t;
        support::CountingFileSystem files;
        // This system shares the parts of t and swaps in only the counting file system, so what is
        // loaded still shows in t.macro_book.
        base::System sys{t.state, t.console, t.heap,       t.exit,        files,
                         t.clock, t.driver,  t.macro_book, t.macro_player};
        macro::load_macros_at_start(sys);
        EXPECT_EQ(t.macro_book.loaded(), c.read_at_start);
        EXPECT_EQ(files.listings > 0, c.lists);
        EXPECT_FALSE(fs::exists(dir.path() / "SONIKEYS.MAC.tmp"));

        // The first key that uses macros reads the file in any case, once.
        macro::load_macros_if_unread(sys);
        EXPECT_TRUE(t.macro_book.loaded());
        EXPECT_EQ(t.macro_book.macro(1).steps.size(), c.keys_of_macro_1);
        // Emptying macro 1 leaves a mark: in the rows whose file holds it, a second read would
        // bring its steps back.
        t.macro_book.set(1, macro::Macro{});
        macro::load_macros_if_unread(sys);
        EXPECT_TRUE(t.macro_book.macro(1).steps.empty()) << "read again";
    }
}

} // namespace
