/*
 * Checks, on real files in a temporary directory, how DOS-style paths are resolved, opened,
 * searched and updated on a disk that tells upper case from lower. Tests lay out entries through
 * the fixture's directory, then ask for them by exact name, by another case, or by a short alias
 * such as THUNDE~1.VOC. One file system object serves a whole test, so a listing it remembers from
 * one lookup can affect the next; the tests on changing directories depend on that. Updates are
 * checked by reading the disk directly, not through the object under test.
 */
#include "host/dos_file_system.h"

#include "read_file.h"
#include "support/counting_file_system.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::DosFileSystem;
using host::FileError;

// Reads until a chunk comes back short, so "kick" takes one read of 4 bytes, while a text of
// exactly 7 bytes needs a second read that returns 0. A read error is recorded as a failure but
// does not end the loop by itself.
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

// Keeps the order of the entries, so one comparison checks both which names were found and how
// they were sorted.
std::vector<std::string> names_of(const std::vector<host::DirectoryEntry> &entries) {
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.name);
    return names;
}

// GoogleTest builds a new fixture for each test, so neither the files nor a remembered listing
// pass from one test to another.
class DosFileSystemTest : public ::testing::Test {
protected:
    support::TempDirectory dir;
    DosFileSystem files;

    // Opens, reads and closes in one step, with the errors checked on the way. It returns a
    // string, which rules out the ASSERT macros here, so failures are recorded and the test goes
    // on.
    std::string open_and_read(const std::string &dos_path) {
        FileError error = FileError::None;
        auto file = files.open(dos_path, error);
        EXPECT_EQ(error, FileError::None) << dos_path;
        // The check above does not stop the function, so a null file must be turned away before it
        // is dereferenced. The text returned matches no content the tests write.
        if (file == nullptr)
            return "<not opened>";
        std::string text = read_all(*file);
        EXPECT_EQ(file->close(), FileError::None);
        return text;
    }
};

TEST_F(DosFileSystemTest, OpensByExactNameThenByAnyCaseInEveryComponent) {
    dir.write_file("Sounds/Drums/kick.voc", "kick");
    // This name begins with the same letters as the one asked for. If a lookup matched only the
    // beginning, it could read "other" instead of "kick".
    dir.write_file("Sounds/Drums/KICK.VOC2", "other");
    const std::string root = dir.prefix();
    struct Case {
        std::string path;
    };
    // The same file by its exact name, then with each component in another case, then with
    // backslashes as well.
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

// Both spellings lie side by side, so a lookup that ignored case from the start could give the
// wrong one. The exact match has to be tried first, in both directions.
TEST_F(DosFileSystemTest, ExactNameWinsOverAnotherCase) {
    dir.write_file("boom.voc", "lower");
    dir.write_file("BOOM.VOC", "upper");
    EXPECT_EQ(open_and_read(dir.prefix() + "BOOM.VOC"), "upper");
    EXPECT_EQ(open_and_read(dir.prefix() + "boom.voc"), "lower");
}

TEST_F(DosFileSystemTest, DriveLetterIsDroppedAndBackslashesSeparate) {
    dir.write_file("sb/samples/BOOM.VOC", "boom");
    // The drive letter stands before an absolute path, and the replacement below turns the slashes
    // of the temporary directory into backslashes too, so the whole path is in DOS form.
    std::string dos_path = "c:" + dir.prefix() + "sb\\samples\\boom.voc";
    std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
    EXPECT_EQ(open_and_read(dos_path), "boom");
}

TEST_F(DosFileSystemTest, RelativePathsStartInTheCurrentDirectory) {
    dir.write_file("sb/BOOM.VOC", "boom");
    support::CurrentDirectoryGuard cwd(dir.path());
    EXPECT_EQ(open_and_read("SB\\BOOM.VOC"), "boom");
    // With no separator after the colon the path is relative, so dropping "d:" must leave
    // "sb\boom.voc" and not a path from the root.
    EXPECT_EQ(open_and_read("d:sb\\boom.voc"), "boom");
    // The components "." and ".." must work as steps of the walk, though the names around them are
    // matched in any case.
    EXPECT_EQ(open_and_read(".\\sb\\..\\sb\\BOOM.VOC"), "boom");
}

// The content is larger than the buffer: the first read fills all 65535 bytes and the second gets
// the remaining 70000 - 65535 = 4465. The marker at offset 69999 therefore lands at index 4464. A
// read at the end gives 0 bytes and no error.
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

// A missing last component is FileNotFound, while a missing or unusable component before it is
// PathNotFound. A trailing separator makes the last name a directory: after a real directory that
// gives AccessDenied, after a file PathNotFound.
TEST_F(DosFileSystemTest, OpenErrorsCarryDosNumbers) {
    dir.write_file("sounds/BOOM.VOC", "boom");
    // A directory named like a sound file, so that the name alone cannot decide whether it opens.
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
    // Root can read a file whatever its permissions, so the test tries the file itself and skips
    // where the lock has no effect.
    if (std::ifstream(file).is_open())
        GTEST_SKIP() << "running with rights that read any file";
    FileError error = FileError::None;
    EXPECT_EQ(files.open(dir.prefix() + "LOCKED.VOC", error), nullptr);
    EXPECT_EQ(error, FileError::AccessDenied);
}

// A socket bound at the path; the descriptor is closed, the entry stays.
bool make_socket_entry(const fs::path &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The copy below takes the terminating zero as well, so a path as long as the array is already
    // too long. With the 108 bytes Linux has, 107 characters are the most that fit.
    if (text.size() >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Opening a FIFO would wait for a writer for ever and a device reads without end: none of
// them is opened, whoever runs the test.
TEST_F(DosFileSystemTest, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(::mkfifo((dir.path() / "PIPE.VOC").c_str(), 0644), 0);
    // A link reaches a device without the rights needed to create one, and shows that the kind of
    // the target counts, not that of the link.
    fs::create_symlink("/dev/zero", dir.path() / "ZERO.VOC");
    // This link points to itself, so following it never reaches a file. It is expected to give
    // AccessDenied, while the dangling link below gives FileNotFound.
    fs::create_symlink("LOOP.VOC", dir.path() / "LOOP.VOC");
    fs::create_symlink("NOWHERE", dir.path() / "DANGLING.VOC");
    dir.make_directory("DIR.VOC");
    const bool socket = make_socket_entry(dir.path() / "SOCK.VOC");
    const fs::path real = dir.write_file("real.voc", "sound");
    fs::create_symlink(real, dir.path() / "LINK.VOC");
    struct Case {
        const char *name;
        FileError error;
    };
    const Case cases[] = {
        {"PIPE.VOC",     FileError::AccessDenied},
        {"ZERO.VOC",     FileError::AccessDenied},
        {"LOOP.VOC",     FileError::AccessDenied},
        {"DIR.VOC",      FileError::AccessDenied},
        {"SOCK.VOC",     FileError::AccessDenied},
        {"DANGLING.VOC", FileError::FileNotFound},
    };
    for (const Case &c : cases) {
        // The socket could not be made, for instance because the temporary path is too long for
        // its address, so there is no entry to test.
        if (std::string_view(c.name) == "SOCK.VOC" && !socket)
            continue;
        SCOPED_TRACE(c.name);
        FileError error = FileError::None;
        EXPECT_EQ(files.open(dir.prefix() + c.name, error), nullptr);
        EXPECT_EQ(error, c.error);
        // Existence is a matter of the directory entry, not of its target: even the dangling and
        // the looping link count as present.
        EXPECT_TRUE(files.exists(dir.prefix() + c.name));
    }
    // A link to a regular file opens like the file itself, here found under another case.
    EXPECT_EQ(open_and_read(dir.prefix() + "link.voc"), "sound");
}

// Only a regular file has a size: a FIFO or a device reports 0, as a directory does.
TEST_F(DosFileSystemTest, SearchGivesSpecialFilesNoSize) {
    ASSERT_EQ(::mkfifo((dir.path() / "PIPE.VOC").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir.path() / "ZERO.VOC");
    dir.write_file("TONE.VOC", "1234");
    const auto entries = files.search(dir.prefix() + "*.VOC");
    // An ASSERT, because the lines below index the entries and rely on both their number and their
    // order.
    ASSERT_EQ(names_of(entries), (std::vector<std::string>{"PIPE.VOC", "TONE.VOC", "ZERO.VOC"}));
    EXPECT_EQ(entries[0].size_bytes, 0u);
    EXPECT_EQ(entries[1].size_bytes, 4u);
    EXPECT_EQ(entries[2].size_bytes, 0u);
}

// Changes made just now are seen at once, whatever the clock of the directory's file system.
TEST_F(DosFileSystemTest, LookupsSeeEntriesAddedAndRemovedMeanwhile) {
    dir.write_file("Thunder storm.voc", "rumble");
    // Asking before the file exists gives the object a chance to remember its absence, which must
    // not hide the file once it is written.
    EXPECT_FALSE(files.exists(dir.prefix() + "SONIKEYS.MAC"));
    EXPECT_EQ(open_and_read(dir.prefix() + "THUNDE~1.VOC"), "rumble");
    dir.write_file("sonikeys.mac", "macros");
    // Aliases are numbered by name order within the directory as it stands. "Thunder clap" sorts
    // before "Thunder storm", so it takes ~1 and moves the older file to ~2; the same alias then
    // opens another file.
    dir.write_file("Thunder clap.voc", "crack");
    EXPECT_EQ(open_and_read(dir.prefix() + "SONIKEYS.MAC"), "macros");
    EXPECT_EQ(open_and_read(dir.prefix() + "THUNDE~1.VOC"), "crack");
    fs::remove(dir.path() / "sonikeys.mac");
    EXPECT_FALSE(files.exists(dir.prefix() + "SONIKEYS.MAC"));
    EXPECT_EQ(names_of(files.search(dir.prefix() + "*.VOC")),
              (std::vector<std::string>{"THUNDE~1.VOC", "THUNDE~2.VOC"}));
}

// A directory that has not changed for a while is listed once, not at every lookup, until its
// time moves; an entry slipped in behind its unchanged time stays unseen till then.
TEST_F(DosFileSystemTest, SettledDirectoryIsListedOnceUntilItsTimeMoves) {
    const fs::path sounds = dir.make_directory("sounds");
    // A hundred long names share the alias stem SOUNDN, so finding SOUNDN~7.VOC needs the whole
    // listing. With boom.voc the search below finds 101 entries.
    for (int i = 0; i < 100; ++i)
        dir.write_file("sounds/Sound number " + std::to_string(i) + ".voc", "x");
    dir.write_file("sounds/boom.voc", "boom");
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Has to follow the writes, since each new entry moves the directory's time to the present. An
    // hour back, the directory counts as settled and its listing may be kept.
    fs::last_write_time(sounds, long_ago);
    support::CountingFileSystem counting;
    const std::string root = dir.prefix() + "sounds/";
    for (int press = 0; press < 20; ++press) {
        EXPECT_FALSE(counting.exists(root + "SONIKEYS.MAC"));
        EXPECT_TRUE(counting.exists(root + "BOOM.VOC"));
        EXPECT_TRUE(counting.exists(root + "SOUNDN~7.VOC"));
        EXPECT_EQ(counting.search(root + "*.VOC").size(), 101u);
    }
    // Twenty rounds of four lookups, hits and misses alike, were answered from a single listing.
    EXPECT_EQ(counting.listings, 1);

    dir.write_file("sounds/kick.voc", "kick");
    // Puts the time back after the new entry moved it, so nothing tells the file system that the
    // directory has changed.
    fs::last_write_time(sounds, long_ago);
    EXPECT_FALSE(counting.exists(root + "KICK.VOC"));
    // One second is enough of a change to drop the kept listing, and the new time still lies far
    // enough back for the directory to count as settled.
    fs::last_write_time(sounds, long_ago + std::chrono::seconds(1));
    EXPECT_TRUE(counting.exists(root + "KICK.VOC"));
    EXPECT_EQ(counting.listings, 2);
}

// On FAT a directory's time moves in steps of two seconds, so a file added within the step
// of the last listing leaves the time as it was: a directory changed that recently is listed
// again at every lookup until it has settled.
TEST_F(DosFileSystemTest, ADirectoryChangedWithinItsClocksStepIsListedAgain) {
    const fs::path sounds = dir.make_directory("sounds");
    dir.write_file("sounds/boom.voc", "boom");
    const auto just_now = fs::file_time_type::clock::now();
    fs::last_write_time(sounds, just_now);
    const std::string root = dir.prefix() + "sounds/";
    EXPECT_TRUE(files.exists(root + "BOOM.VOC"));
    // Makes sure a listing without KICK.VOC has been taken before the file is added.
    EXPECT_FALSE(files.exists(root + "KICK.VOC"));

    dir.write_file("sounds/kick.voc", "kick");
    // The same steps as in the settled directory above, but with a recent time, so here the new
    // file must be seen at once.
    fs::last_write_time(sounds, just_now); // the time did not move
    EXPECT_TRUE(files.exists(root + "KICK.VOC"));
    EXPECT_EQ(names_of(files.search(root + "*.VOC")),
              (std::vector<std::string>{"boom.voc", "kick.voc"}));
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
    // Sorted by the name shown, with case ignored: in byte order "Boom.VOC" would come before
    // "alarm.voc". The extension has to match to its end, which leaves out sound.vocx.
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"alarm.voc", "Boom.VOC", "DRUMS.VOC",
                                                           "THUNDE~1.VOC", "zap.voc"}));
    // In the order of the names above; the directory DRUMS.VOC has size 0.
    const std::vector<std::uint32_t> sizes = {1, 2, 0, 3, 5};
    // Bounded by both lengths, because a wrong number of entries above is recorded without ending
    // the test.
    for (std::size_t i = 0; i < entries.size() && i < sizes.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(entries[i].size_bytes, sizes[i]);
    }
    // A repeated search on the same object must find as many entries as the first.
    EXPECT_EQ(files.search(dir.prefix() + "*.VOC").size(), entries.size());
}

TEST_F(DosFileSystemTest, MatchesHandedOverOneAtATimeStopWhenAsked) {
    for (const char *name : {"a.voc", "b.voc", "c.voc", "d.voc"})
        dir.write_file(name, "x");
    std::vector<std::string> seen;
    files.for_each_match(dir.prefix() + "*.VOC", [&seen](const host::DirectoryEntry &entry) {
        seen.push_back(entry.name);
        EXPECT_EQ(entry.size_bytes, 1u);
        // The result says whether to go on: after a.voc 1 < 2 holds, after b.voc 2 < 2 does not,
        // so c.voc and d.voc are not handed over.
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a.voc", "b.voc"}));
}

TEST_F(DosFileSystemTest, AliasFromSearchOpensTheLongNamedFile) {
    dir.write_file("sounds/Thunder storm.voc", "rumble");
    dir.write_file("sounds/Thunder clap.voc", "crack");
    const auto entries = files.search(dir.prefix() + "SOUNDS\\*.voc");
    // The storm file was written first but gets ~2, as the numbers follow the names and not the
    // order of creation.
    ASSERT_EQ(names_of(entries), (std::vector<std::string>{"THUNDE~1.VOC", "THUNDE~2.VOC"}));
    EXPECT_EQ(open_and_read(dir.prefix() + "sounds\\THUNDE~1.VOC"), "crack");
    EXPECT_EQ(open_and_read(dir.prefix() + "sounds\\thunde~2.voc"), "rumble");
    EXPECT_TRUE(files.exists(dir.prefix() + "sounds/THUNDE~2.VOC"));
    // An alias works as a search pattern too, and the entry found carries the alias, not the long
    // name.
    EXPECT_EQ(names_of(files.search(dir.prefix() + "sounds/THUNDE~2.VOC")),
              (std::vector<std::string>{"THUNDE~2.VOC"}));
}

TEST_F(DosFileSystemTest, SearchPatternWithPrefixAndMissingDirectories) {
    dir.write_file("KITDRUM.VOC", "d");
    dir.write_file("kitsnare.voc", "s");
    dir.write_file("KIT/HAT.VOC", "h");
    // The directory KIT does not match, having no extension, and the search does not go down into
    // it for HAT.VOC.
    EXPECT_EQ(names_of(files.search(dir.prefix() + "KIT*.VOC")),
              (std::vector<std::string>{"KITDRUM.VOC", "kitsnare.voc"}));
    EXPECT_EQ(names_of(files.search(dir.prefix() + "kit/*.VOC")),
              (std::vector<std::string>{"HAT.VOC"}));
    // A directory that is missing, or is really a file, gives an empty result just as a search
    // without matches does; so does a path with no pattern after its last separator.
    EXPECT_TRUE(files.search(dir.prefix() + "nowhere/*.VOC").empty());
    EXPECT_TRUE(files.search(dir.prefix() + "KITDRUM.VOC/*.VOC").empty());
    EXPECT_TRUE(files.search(dir.prefix()).empty());
}

TEST_F(DosFileSystemTest, SearchWithoutDirectoryLooksInTheCurrentOne) {
    dir.write_file("sound.3", "bank");
    support::CurrentDirectoryGuard cwd(dir.path());
    // The entry carries the name as the disk spells it, not as the pattern does.
    EXPECT_EQ(names_of(files.search("SOUND.3")), (std::vector<std::string>{"sound.3"}));
    EXPECT_EQ(names_of(files.search("*.VOC")), std::vector<std::string>{});
}

TEST_F(DosFileSystemTest, ExistsForEveryKindOfEntry) {
    dir.write_file("sound.1", "bank");
    // A name with a leading dot is found as it stands in any case, and also by an alias built from
    // the letters after the dot, HIDDEN~1.VOC.
    dir.write_file(".hidden.voc", "h");
    dir.make_directory("SOUND.3");
    const fs::path locked = dir.write_file("LOCKED", "x");
    // Asking whether a file exists takes no right to read it, so LOCKED still counts as present.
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
        // Compared with the path the system reports, since the temporary directory may have been
        // reached through a link and be spelled differently.
        EXPECT_EQ(files.current_directory(), fs::current_path().string());
        EXPECT_NE(files.current_directory().back(), '/');
    }
    support::CurrentDirectoryGuard root("/");
    // In the root the separator is the whole path, so it has to stay.
    EXPECT_EQ(files.current_directory(), "/");
}

// A file that is missing or cannot be read also gives "", so an empty result does not prove by
// itself that the file exists.
std::string file_text(const fs::path &file) {
    return support::read_file(file).value_or("");
}

// An update that writes the same bytes whatever the file held.
FileError replace(host::DosFileSystem &files, const std::string &path, const std::string &bytes) {
    // The callback is given the present content, if there is one, and returns the new. Empty bytes
    // still make an optional that holds a value, which asks for an empty file.
    return files.update_file(path, 4096, [&bytes](const std::optional<std::string> &) {
        return std::optional<std::string>(bytes);
    });
}

TEST_F(DosFileSystemTest, UpdateFileCreatesThenReplacesAndLeavesNoTemporaryFile) {
    const std::string path = dir.prefix() + "MACROS.MAC";
    EXPECT_EQ(replace(files, path, "first\r\n"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "first\r\n");
    // One byte shorter than the first content, so a tail left over from it would show.
    EXPECT_EQ(replace(files, path, "second"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "second");
    EXPECT_EQ(replace(files, path, ""), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "");
    // Proves that the emptied file is still there, which its empty text could not, and that no
    // second entry stayed beside it.
    EXPECT_EQ(names_of(files.search(dir.prefix() + "*.*")),
              (std::vector<std::string>{"MACROS.MAC"}));
}

TEST_F(DosFileSystemTest, UpdateFileWritesTheEntryFoundInAnyCase) {
    dir.write_file("keep/macros.mac", "old");
    support::CurrentDirectoryGuard cwd(dir.path());
    EXPECT_EQ(replace(files, "KEEP\\MACROS.MAC", "new"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "keep/macros.mac"), "new");
    // Asks the disk for the exact spelling: the update must go to the existing entry and not
    // create a second file in upper case.
    EXPECT_FALSE(fs::exists(dir.path() / "keep/MACROS.MAC"));
}

TEST_F(DosFileSystemTest, UpdateFileLeavesTheOldFileWhenTheTemporaryCannotBeWritten) {
    dir.write_file("MACROS.MAC", "saved before");
    // A directory where the temporary file would go makes the write fail for any user.
    dir.make_directory("MACROS.MAC.tmp");
    EXPECT_NE(replace(files, dir.prefix() + "MACROS.MAC", "new"), FileError::None);
    EXPECT_EQ(file_text(dir.path() / "MACROS.MAC"), "saved before");
    // The failed update must not clear away an entry it did not create.
    EXPECT_TRUE(fs::is_directory(dir.path() / "MACROS.MAC.tmp"));
}

TEST_F(DosFileSystemTest, UpdateFileErrorsCarryDosNumbers) {
    dir.make_directory("MACROS.MAC");
    dir.write_file("FILE", "x");
    const std::string root = dir.prefix();
    struct Case {
        const char *what;
        std::string path;
        FileError error;
    };
    // Two results differ from those of opening: a directory in place of the file is ReadError
    // rather than AccessDenied, and an empty path PathNotFound rather than FileNotFound. Missing
    // directories are reported, not created.
    const Case cases[] = {
        {"directory in place of the file", root + "MACROS.MAC", FileError::ReadError   },
        {"missing directory",              root + "none/X.MAC", FileError::PathNotFound},
        {"file used as directory",         root + "FILE/X.MAC", FileError::PathNotFound},
        {"no file name",                   root + "sub/",       FileError::PathNotFound},
        {"empty path",                     "",                  FileError::PathNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(replace(files, c.path, "new"), c.error);
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "MACROS.MAC"));
    EXPECT_EQ(file_text(dir.path() / "FILE"), "x");
}

TEST_F(DosFileSystemTest, UpdateFileKeepsTheFilesPermissionsAndLinks) {
    const fs::path own = dir.write_file("OWN.MAC", "old");
    // Narrower than the rights a new file commonly gets, so a replacement that did not take over
    // the old file's permissions would show.
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(replace(files, dir.prefix() + "OWN.MAC", "new"), FileError::None);
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::path real = dir.write_file("elsewhere/REAL.MAC", "old");
    fs::create_symlink(real, dir.path() / "LINK.MAC");
    EXPECT_EQ(replace(files, dir.prefix() + "LINK.MAC", "through the link"), FileError::None);
    // Renaming a new file over the link would put a regular file in its place and leave the target
    // old. The link must survive and the bytes must arrive in the file it points to.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "LINK.MAC"));
    EXPECT_EQ(file_text(real), "through the link");
}

} // namespace
