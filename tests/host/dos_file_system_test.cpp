#include "host/dos_file_system.h"

#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::DosFileSystem;
using host::FileError;

std::string read_all(host::ReadableFile &file) {
    std::array<std::byte, 7> chunk{}; // small, so that a read ends mid-file
    std::string text;
    for (;;) {
        FileError error = FileError::None;
        const std::size_t got = file.read(chunk, error);
        EXPECT_EQ(error, FileError::None);
        text.append(reinterpret_cast<const char *>(chunk.data()), got);
        if (got < chunk.size())
            return text;
    }
}

std::vector<std::string> names_of(const std::vector<host::DirectoryEntry> &entries) {
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.name);
    return names;
}

TEST(ShortName, TellsEightThreeNamesFromOthers) {
    struct Case {
        const char *name;
        bool short_name;
    };
    const Case cases[] = {
        {"BOOM.VOC",      true },
        {"boom.voc",      true },
        {"README",        true },
        {"ABCDEFGH.VOC",  true },
        {"A.B",           true },
        {"$%'-_@~`.!()",  true },
        {"ABCDEFGHI.VOC", false},
        {"BOOM.VOCX",     false},
        {"BOOM.",         false},
        {".VOC",          false},
        {"A.B.C",         false},
        {"MY SOUND.VOC",  false},
        {"A+B.VOC",       false},
        {"A;B.VOC",       false},
        {"",              false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::is_short_name(c.name), c.short_name);
    }
}

TEST(ShortAlias, FollowsTheDosManner) {
    struct Case {
        const char *name;
        int tail;
        const char *alias;
    };
    const Case cases[] = {
        {"Thunderstorm.voc", 1,  "THUNDE~1.VOC"},
        {"Thunderstorm.voc", 2,  "THUNDE~2.VOC"},
        {"Thunderstorm.voc", 10, "THUND~10.VOC"},
        {"my sound.voc",     1,  "MYSOUN~1.VOC"},
        {"a b.voc",          1,  "AB~1.VOC"    },
        {"drum.kit.wave",    1,  "DRUMKI~1.WAV"},
        {".hidden",          1,  "HIDDEN~1"    },
        {"a+b;c.voc",        1,  "A_B_C~1.VOC" },
        {"longname.",        1,  "LONGNA~1"    },
        {"  .voc",           1,  "_~1.VOC"     },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::short_alias(c.name, c.tail), c.alias);
    }
}

TEST(DosNames, KeepShortNamesAndNumberAliasesPastNamesInUse) {
    const std::vector<std::string> names = {"THUNDE~1.VOC", "Thunder one.voc", "boom.voc",
                                            "Thunder two.voc", "thunde~3.voc"};
    EXPECT_EQ(host::dos_names_for(names),
              (std::vector<std::string>{"THUNDE~1.VOC", "THUNDE~2.VOC", "boom.voc", "THUNDE~4.VOC",
                                        "thunde~3.voc"}));
}

TEST(PatternMatch, WildcardsInAnyCase) {
    struct Case {
        const char *pattern;
        const char *name;
        bool matches;
    };
    const Case cases[] = {
        {"*.VOC",    "boom.voc",          true },
        {"*.VOC",    "Boom.Voc",          true },
        {"*.VOC",    "Thunder storm.voc", true },
        {"*.VOC",    "boom.vocx",         false},
        {"*.VOC",    "boom",              false},
        {"*.VOC",    ".voc",              true },
        {"KIT*.VOC", "kitdrum.voc",       true },
        {"KIT*.VOC", "drumkit.voc",       false},
        {"B??M.VOC", "BOOM.VOC",          true },
        {"B??M.VOC", "BOM.VOC",           false},
        {"*.*",      "README",            true },
        {"*.*",      "a.b",               true },
        {"*",        "anything.at.all",   true },
        {"SOUND.1",  "sound.1",           true },
        {"SOUND.1",  "SOUND.10",          false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(host::matches_pattern(c.pattern, c.name), c.matches);
    }
}

class DosFileSystemTest : public ::testing::Test {
protected:
    support::TempDirectory dir;
    DosFileSystem files;

    std::string open_and_read(const std::string &dos_path) {
        FileError error = FileError::None;
        auto file = files.open(dos_path, error);
        EXPECT_EQ(error, FileError::None) << dos_path;
        if (file == nullptr)
            return "<not opened>";
        std::string text = read_all(*file);
        EXPECT_EQ(file->close(), FileError::None);
        return text;
    }
};

TEST_F(DosFileSystemTest, OpensByExactNameThenByAnyCaseInEveryComponent) {
    dir.write_file("Sounds/Drums/kick.voc", "kick");
    dir.write_file("Sounds/Drums/KICK.VOC2", "other");
    const std::string root = dir.prefix();
    struct Case {
        std::string path;
    };
    const Case cases[] = {
        {root + "Sounds/Drums/kick.voc"},
        {root + "SOUNDS/DRUMS/KICK.VOC"},
        {root + "sounds\\drums\\Kick.Voc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(open_and_read(c.path), "kick");
    }
}

TEST_F(DosFileSystemTest, ExactNameWinsOverAnotherCase) {
    dir.write_file("boom.voc", "lower");
    dir.write_file("BOOM.VOC", "upper");
    EXPECT_EQ(open_and_read(dir.prefix() + "BOOM.VOC"), "upper");
    EXPECT_EQ(open_and_read(dir.prefix() + "boom.voc"), "lower");
}

TEST_F(DosFileSystemTest, DriveLetterIsDroppedAndBackslashesSeparate) {
    dir.write_file("sb/samples/BOOM.VOC", "boom");
    std::string dos_path = "c:" + dir.prefix() + "sb\\samples\\boom.voc";
    std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
    EXPECT_EQ(open_and_read(dos_path), "boom");
}

TEST_F(DosFileSystemTest, RelativePathsStartInTheCurrentDirectory) {
    dir.write_file("sb/BOOM.VOC", "boom");
    support::CurrentDirectoryGuard cwd(dir.path());
    EXPECT_EQ(open_and_read("SB\\BOOM.VOC"), "boom");
    EXPECT_EQ(open_and_read("d:sb\\boom.voc"), "boom");
    EXPECT_EQ(open_and_read(".\\sb\\..\\sb\\BOOM.VOC"), "boom");
}

TEST_F(DosFileSystemTest, ReportsSizeAndReadsInPieces) {
    std::string content(70000, 'x');
    content[69999] = 'y';
    dir.write_file("big.voc", content);
    FileError error = FileError::None;
    auto file = files.open(dir.prefix() + "BIG.VOC", error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 70000);
    std::vector<std::byte> buffer(65535);
    EXPECT_EQ(file->read(buffer, error), 65535u);
    EXPECT_EQ(file->read(buffer, error), 4465u);
    EXPECT_EQ(error, FileError::None);
    EXPECT_EQ(buffer[4464], std::byte{'y'});
    EXPECT_EQ(file->read(buffer, error), 0u);
    EXPECT_EQ(file->close(), FileError::None);
}

TEST_F(DosFileSystemTest, OpenErrorsCarryDosNumbers) {
    dir.write_file("sounds/BOOM.VOC", "boom");
    dir.make_directory("sounds/SUB.VOC");
    const std::string root = dir.prefix();
    struct Case {
        const char *what;
        std::string path;
        FileError error;
    };
    const Case cases[] = {
        {"missing file",                   root + "sounds/NONE.VOC",       FileError::FileNotFound},
        {"missing directory",              root + "nowhere/BOOM.VOC",      FileError::PathNotFound},
        {"file used as directory",         root + "sounds/BOOM.VOC/X.VOC", FileError::PathNotFound},
        {"directory",                      root + "sounds/SUB.VOC",        FileError::AccessDenied},
        {"bare directory prefix",          root + "sounds\\",              FileError::AccessDenied},
        {"file with a trailing separator", root + "sounds/BOOM.VOC/",      FileError::PathNotFound},
        {"empty path",                     "",                             FileError::FileNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileError error = FileError::None;
        EXPECT_EQ(files.open(c.path, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(DosFileSystemTest, UnreadableFileIsAccessDenied) {
    const fs::path file = dir.write_file("LOCKED.VOC", "secret");
    fs::permissions(file, fs::perms::none);
    if (std::ifstream(file).is_open())
        GTEST_SKIP() << "running with rights that read any file";
    FileError error = FileError::None;
    EXPECT_EQ(files.open(dir.prefix() + "LOCKED.VOC", error), nullptr);
    EXPECT_EQ(error, FileError::AccessDenied);
}

TEST_F(DosFileSystemTest, SearchListsMatchesSortedWithAliasesAndDirectories) {
    dir.write_file("zap.voc", "12345");
    dir.write_file("Boom.VOC", "12");
    dir.write_file("Thunder storm.voc", "123");
    dir.write_file("alarm.voc", "1");
    dir.write_file("notes.txt", "not a sound");
    dir.write_file("sound.vocx", "not a sound either");
    dir.make_directory("DRUMS.VOC");
    const auto entries = files.search(dir.prefix() + "*.VOC");
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"alarm.voc", "Boom.VOC", "DRUMS.VOC",
                                                           "THUNDE~1.VOC", "zap.voc"}));
    const std::vector<std::uint32_t> sizes = {1, 2, 0, 3, 5};
    for (std::size_t i = 0; i < entries.size() && i < sizes.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(entries[i].size_bytes, sizes[i]);
    }
    EXPECT_EQ(files.search(dir.prefix() + "*.VOC").size(), entries.size());
}

TEST_F(DosFileSystemTest, AliasFromSearchOpensTheLongNamedFile) {
    dir.write_file("sounds/Thunder storm.voc", "rumble");
    dir.write_file("sounds/Thunder clap.voc", "crack");
    const auto entries = files.search(dir.prefix() + "SOUNDS\\*.voc");
    ASSERT_EQ(names_of(entries), (std::vector<std::string>{"THUNDE~1.VOC", "THUNDE~2.VOC"}));
    EXPECT_EQ(open_and_read(dir.prefix() + "sounds\\THUNDE~1.VOC"), "crack");
    EXPECT_EQ(open_and_read(dir.prefix() + "sounds\\thunde~2.voc"), "rumble");
    EXPECT_TRUE(files.exists(dir.prefix() + "sounds/THUNDE~2.VOC"));
    EXPECT_EQ(names_of(files.search(dir.prefix() + "sounds/THUNDE~2.VOC")),
              (std::vector<std::string>{"THUNDE~2.VOC"}));
}

TEST_F(DosFileSystemTest, SearchPatternWithPrefixAndMissingDirectories) {
    dir.write_file("KITDRUM.VOC", "d");
    dir.write_file("kitsnare.voc", "s");
    dir.write_file("KIT/HAT.VOC", "h");
    EXPECT_EQ(names_of(files.search(dir.prefix() + "KIT*.VOC")),
              (std::vector<std::string>{"KITDRUM.VOC", "kitsnare.voc"}));
    EXPECT_EQ(names_of(files.search(dir.prefix() + "kit/*.VOC")),
              (std::vector<std::string>{"HAT.VOC"}));
    EXPECT_TRUE(files.search(dir.prefix() + "nowhere/*.VOC").empty());
    EXPECT_TRUE(files.search(dir.prefix() + "KITDRUM.VOC/*.VOC").empty());
    EXPECT_TRUE(files.search(dir.prefix()).empty());
}

TEST_F(DosFileSystemTest, SearchWithoutDirectoryLooksInTheCurrentOne) {
    dir.write_file("sound.3", "bank");
    support::CurrentDirectoryGuard cwd(dir.path());
    EXPECT_EQ(names_of(files.search("SOUND.3")), (std::vector<std::string>{"sound.3"}));
    EXPECT_EQ(names_of(files.search("*.VOC")), std::vector<std::string>{});
}

TEST_F(DosFileSystemTest, ExistsForEveryKindOfEntry) {
    dir.write_file("sound.1", "bank");
    dir.write_file(".hidden.voc", "h");
    dir.make_directory("SOUND.3");
    const fs::path locked = dir.write_file("LOCKED", "x");
    fs::permissions(locked, fs::perms::none);
    const std::string root = dir.prefix();
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {root + "SOUND.1",      true },
        {root + "sound.3",      true },
        {root + "LOCKED",       true },
        {root + ".HIDDEN.VOC",  true },
        {root + "HIDDEN~1.VOC", true },
        {root + "SOUND.2",      false},
        {root + "none/SOUND.1", false},
        {"",                    false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files.exists(c.path), c.exists);
    }
}

TEST_F(DosFileSystemTest, CurrentDirectoryHasNoTrailingSeparator) {
    {
        support::CurrentDirectoryGuard cwd(dir.path());
        EXPECT_EQ(files.current_directory(), fs::current_path().string());
        EXPECT_NE(files.current_directory().back(), '/');
    }
    support::CurrentDirectoryGuard root("/");
    EXPECT_EQ(files.current_directory(), "/");
}

std::string file_text(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DosFileSystemTest, ReplaceFileCreatesThenReplacesAndLeavesNoTemporaryFile) {
    const std::string path = dir.prefix() + "MACROS.MAC";
    EXPECT_EQ(files.replace_file(path, "first\r\n"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "first\r\n");
    EXPECT_EQ(files.replace_file(path, "second"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "second");
    EXPECT_EQ(files.replace_file(path, ""), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "");
    EXPECT_EQ(names_of(files.search(dir.prefix() + "*.*")),
              (std::vector<std::string>{"MACROS.MAC"}));
}

TEST_F(DosFileSystemTest, ReplaceFileWritesTheEntryFoundInAnyCase) {
    dir.write_file("keep/macros.mac", "old");
    support::CurrentDirectoryGuard cwd(dir.path());
    EXPECT_EQ(files.replace_file("KEEP\\MACROS.MAC", "new"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "keep/macros.mac"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "keep/MACROS.MAC"));
}

TEST_F(DosFileSystemTest, ReplaceFileLeavesTheOldFileWhenTheTemporaryCannotBeWritten) {
    dir.write_file("MACROS.MAC", "saved before");
    // A directory where the temporary file would go makes the write fail for any user.
    dir.make_directory("MACROS.MAC.tmp");
    EXPECT_NE(files.replace_file(dir.prefix() + "MACROS.MAC", "new"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "saved before");
    EXPECT_TRUE(fs::is_directory(dir.path() / "MACROS.MAC.tmp"));
}

TEST_F(DosFileSystemTest, ReplaceFileErrorsCarryDosNumbers) {
    dir.make_directory("MACROS.MAC");
    dir.write_file("FILE", "x");
    const std::string root = dir.prefix();
    struct Case {
        const char *what;
        std::string path;
        FileError error;
    };
    const Case cases[] = {
        {"directory in place of the file", root + "MACROS.MAC", FileError::AccessDenied},
        {"missing directory",              root + "none/X.MAC", FileError::PathNotFound},
        {"file used as directory",         root + "FILE/X.MAC", FileError::PathNotFound},
        {"no file name",                   root + "sub/",       FileError::PathNotFound},
        {"empty path",                     "",                  FileError::PathNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files.replace_file(c.path, "new"), c.error);
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "MACROS.MAC"));
    EXPECT_EQ(file_text(dir.path() / "FILE"), "x");
}

TEST_F(DosFileSystemTest, ReplaceFileKeepsTheFilesPermissionsAndLinks) {
    const fs::path own = dir.write_file("OWN.MAC", "old");
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(files.replace_file(dir.prefix() + "OWN.MAC", "new"), FileError::None);
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::path real = dir.write_file("elsewhere/REAL.MAC", "old");
    fs::create_symlink(real, dir.path() / "LINK.MAC");
    EXPECT_EQ(files.replace_file(dir.prefix() + "LINK.MAC", "through the link"), FileError::None);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "LINK.MAC"));
    EXPECT_EQ(file_text(real), "through the link");
}

} // namespace
