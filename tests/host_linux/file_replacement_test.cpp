#include "host/file_replacement.h"
#include "host/linux/posix_file_replacement.h"
#include "host/linux/posix_file_system.h"

#include "read_file.h"
#include "support/child_process.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using host::FileError;

constexpr fs::perms VictimMode = fs::perms::owner_read | fs::perms::owner_write;

// The board's file system on Linux, and the standard C++ one the unit tests run on: both
// must be as safe.
struct FileSystemKind {
    const char *name;
    std::function<std::unique_ptr<host::DosFileSystem>()> make;
};
const FileSystemKind FileSystems[] = {
    {"posix",    [] { return std::make_unique<host::PosixFileSystem>(); }},
    {"standard", [] { return std::make_unique<host::DosFileSystem>(); }  },
};

// A sound folder others may write in, and outside it a file of this user's that a link
// planted in the folder could reach.
struct SharedFolder {
    support::TempDirectory dir;
    fs::path folder = dir.make_directory("shared");
    fs::path macros = folder / "SONIKEYS.MAC";
    fs::path temporary = folder / "SONIKEYS.MAC.tmp";
    fs::path victim = dir.write_file("home/precious", "precious bytes");

    SharedFolder() {
        fs::permissions(victim, VictimMode);
        dir.write_file("shared/SONIKEYS.MAC", "1 a:0\r\n");
    }
    FileError save(host::DosFileSystem &files, const std::string &bytes) {
        return files.update_file(macros.string(), 4096, [&](const std::optional<std::string> &) {
            return std::optional<std::string>(bytes);
        });
    }
    void expect_victim_untouched() const {
        EXPECT_EQ(support::read_file(victim), "precious bytes");
        EXPECT_EQ(fs::status(victim).permissions(), VictimMode);
    }
};

TEST(FileReplacement, WhatIsPlantedAtTheTemporaryNameIsRemovedNeverWrittenThrough) {
    struct Plant {
        const char *what;
        std::function<void(SharedFolder &)> plant;
    };
    const Plant plants[] = {
        {"a link to a file of the user's",
         [](SharedFolder &f) { fs::create_symlink(f.victim, f.temporary); }                                               },
        {"a link to a name not yet there",
         [](SharedFolder &f) { fs::create_symlink(f.dir.path() / "home/new", f.temporary); }                              },
        {"a hard link to a file of the user's",
         [](SharedFolder &f) { fs::create_hard_link(f.victim, f.temporary); }                                             },
        {"a FIFO",                              [](SharedFolder &f) { ASSERT_EQ(::mkfifo(f.temporary.c_str(), 0666), 0); }},
    };
    for (const FileSystemKind &kind : FileSystems) {
        for (const Plant &p : plants) {
            SCOPED_TRACE(std::string(kind.name) + ", " + p.what);
            SharedFolder f;
            p.plant(f);
            const std::unique_ptr<host::DosFileSystem> files = kind.make();
            EXPECT_EQ(f.save(*files, "2 b:0\r\n"), FileError::None);
            f.expect_victim_untouched();
            EXPECT_FALSE(fs::exists(fs::symlink_status(f.dir.path() / "home/new")));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.macros)));
            EXPECT_EQ(support::read_file(f.macros), "2 b:0\r\n");
            EXPECT_FALSE(fs::exists(fs::symlink_status(f.temporary)));
        }
    }
}

// A link at the macro file's own name leads the save to its target as the kernel follows links
// in a shared sticky folder: a user's own link (a dotfile manager's) always, another user's
// only where others may not write in the folder, or where the folder is theirs.
TEST(FileReplacement, ALinkAtTheFilesNameLeadsTheSaveOnlyWhereNoStrangerCouldHavePlantedIt) {
    constexpr uid_t Stranger = 65534;
    struct Case {
        const char *what;
        fs::perms folder_mode;
        bool strangers_link;
        bool strangers_folder;
        bool followed;
    };
    const Case cases[] = {
        {"the user's link in a shared folder",         fs::perms::all,       false, false, true },
        {"the user's link in a private folder",        fs::perms::owner_all, false, false, true },
        {"a stranger's link in a shared folder",       fs::perms::all,       true,  false, false},
        {"a stranger's link in a private folder",      fs::perms::owner_all, true,  false, true },
        {"the folder owner's link in a shared folder", fs::perms::all,       true,  true,  true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.strangers_link && ::geteuid() != 0) {
            std::cout << "skipped without root, who alone can give a link away: " << c.what << "\n";
            continue;
        }
        SharedFolder f;
        fs::remove(f.macros);
        fs::create_symlink(f.victim, f.macros);
        if (c.strangers_link) {
            ASSERT_EQ(::lchown(f.macros.c_str(), Stranger, Stranger), 0);
        }
        if (c.strangers_folder) {
            ASSERT_EQ(::chown(f.folder.c_str(), Stranger, Stranger), 0);
        }
        fs::permissions(f.folder, c.folder_mode);
        host::PosixFileSystem files;
        const FileError error = f.save(files, "2 b:0\r\n");
        EXPECT_TRUE(fs::is_symlink(f.macros));
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.temporary)));
        if (c.followed) {
            EXPECT_EQ(error, FileError::None);
            EXPECT_EQ(support::read_file(f.victim), "2 b:0\r\n");
        } else {
            EXPECT_NE(error, FileError::None);
            f.expect_victim_untouched();
        }
        fs::permissions(f.folder, fs::perms::owner_all);
    }
}

// A program that does not take the lock may plant a link between the removal and the write:
// the temporary is made afresh or not at all.
TEST(FileReplacement, TheTemporaryIsNeverOneAlreadyThere) {
    struct Writer {
        const char *name;
        std::function<FileError(const fs::path &, std::string_view, std::optional<fs::perms>)>
            write;
    };
    const Writer writers[] = {
        {"posix",    host::write_new_temporary_synced},
        {"standard", host::write_new_temporary       },
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        SharedFolder f;
        fs::create_symlink(f.victim, f.temporary);
        EXPECT_NE(w.write(f.temporary, "2 b:0\r\n", fs::perms::all), FileError::None);
        f.expect_victim_untouched();
        EXPECT_TRUE(fs::is_symlink(f.temporary));
    }
}

TEST(FileReplacement, TheNewFileKeepsTheOldOnesModeWhateverTheUmask) {
    for (const FileSystemKind &kind : FileSystems) {
        SCOPED_TRACE(kind.name);
        SharedFolder f;
        const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::group_write;
        fs::permissions(f.macros, shared);
        const mode_t umask_before = ::umask(077);
        const std::unique_ptr<host::DosFileSystem> files = kind.make();
        EXPECT_EQ(f.save(*files, "2 b:0\r\n"), FileError::None);
        ::umask(umask_before);
        EXPECT_EQ(fs::status(f.macros).permissions(), shared);
    }
}

// Renamed, not copied over: a board that opened the file before the save reads the old
// bytes whole, never a file cut or changed under it.
TEST(FileReplacement, AReaderOfTheOldFileKeepsItWhole) {
    for (const FileSystemKind &kind : FileSystems) {
        SCOPED_TRACE(kind.name);
        SharedFolder f;
        const int reader = ::open(f.macros.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const std::unique_ptr<host::DosFileSystem> files = kind.make();
        EXPECT_EQ(f.save(*files, "2 b:0\r\n3 c:0\r\n"), FileError::None);
        char bytes[64] = {};
        const ssize_t got = ::pread(reader, bytes, sizeof bytes, 0);
        ::close(reader);
        EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0), "1 a:0\r\n");
        EXPECT_EQ(support::read_file(f.macros), "2 b:0\r\n3 c:0\r\n");
    }
}

// A board killed between writing its temporary and renaming it leaves the old file whole;
// the next board to use the file removes what was left.
TEST(FileReplacement, AWriterKilledBeforeTheRenameLeavesTheOldFileWhole) {
    SharedFolder f;
    const int ended = support::exit_code_in_child([&f] {
        if (host::write_new_temporary_synced(f.temporary, "2 b:0\r\n", std::nullopt) ==
            FileError::None)
            std::raise(SIGKILL);
        return 1;
    });
    EXPECT_EQ(ended, -1) << "the writer was not killed after its write";
    EXPECT_EQ(support::read_file(f.macros), "1 a:0\r\n");
    EXPECT_EQ(support::read_file(f.temporary), "2 b:0\r\n");

    host::PosixFileSystem files;
    std::optional<std::string> read;
    EXPECT_EQ(files.update_file(f.macros.string(), 4096,
                                [&read](const std::optional<std::string> &current) {
                                    read = current;
                                    return std::nullopt;
                                }),
              FileError::None);
    EXPECT_EQ(read, "1 a:0\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.temporary)));
}

TEST(FileReplacement, AFullDiskLeavesTheOldFileAndNoTemporary) {
    for (const FileSystemKind &kind : FileSystems) {
        SCOPED_TRACE(kind.name);
        SharedFolder f;
        // A limit on the size of any file this process writes fails the write as a full disk
        // does; set in a child, so that the test itself keeps no limit.
        const int error = support::exit_code_in_child([&] {
            const rlimit few_bytes{4, 4};
            std::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &few_bytes) != 0)
                return 255;
            const std::unique_ptr<host::DosFileSystem> files = kind.make();
            return static_cast<int>(f.save(*files, "2 b:0\r\n3 c:0\r\n"));
        });
        EXPECT_EQ(error, static_cast<int>(FileError::WriteError));
        EXPECT_EQ(support::read_file(f.macros), "1 a:0\r\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.temporary)));
    }
}

} // namespace
