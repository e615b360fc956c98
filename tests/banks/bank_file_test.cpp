/*
 * Checks how bank files, named SOUND plus a number, are parsed and loaded into the program state.
 * The tests go from the parser parse_bank, over CHANGEBANK on real files, to a fake file system
 * that fails at a chosen step. CHANGEBANK looks for the file, sets SOUNDBANK, opens and reads, and
 * replaces the name after that; the state left by a missing file and by a failed open tells these
 * stages apart. change_bank_if_readable leaves the state alone where CHANGEBANK would end the
 * program.
 */
#include "banks/bank_file.h"

#include "banks/sound_table.h"
#include "base/program_state.h"
#include "host/clock.h"
#include "host/exit_chain.h"
#include "host/file_system.h"
#include "host/heap_arena.h"
#include "screen/text_console.h"
#include "support/test_system.h"
#include "temp_directory.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using banks::parse_bank;
using support::CurrentDirectoryGuard;
using support::TempDirectory;
using support::TestSystem;

// The name and directory lines get a CR LF here; entries go in as given, so a test decides whether
// the last line has an end.
std::string bank(std::string_view name, std::string_view directory, std::string_view entries) {
    return std::string(name) + "\r\n" + std::string(directory) + "\r\n" + std::string(entries);
}

// Positions count from 1, and 0 means no semicolon, in which case the whole line becomes the
// description. A line is cut to 255 characters before the search: with 255 letters ahead of it the
// semicolon is at 256 and lost, with 254 it is at 255 and found, but the x behind it is gone. The
// limits of 12 and 30 apply after the split.
TEST(BankEntryLine, SplitsAtTheFirstSemicolonAndTrimsNothing) {
    struct Case {
        const char *what;
        std::string line;
        const char *file_name;
        std::string description;
        std::int16_t semicolon;
    };
    const std::string d40(40, 'd'), d30(30, 'd'), e40(40, 'e'), e30(30, 'e');
    const std::string f255x = std::string(255, 'f') + ";x", f30(30, 'f');
    const std::string g254x = std::string(254, 'g') + ";x";
    const Case cases[] = {
        {"plain",                   "KICK.VOC;Bass drum",    "KICK.VOC",     "Bass drum",     9  },
        {"further semicolons",      "HAT.VOC;Hi-hat;closed", "HAT.VOC",      "Hi-hat;closed", 8  },
        {"no semicolon",            "CRASH.VOC",             "",             "CRASH.VOC",     0  },
        {"semicolon first",         ";Just a text",          "",             "Just a text",   1  },
        {"semicolon last",          "BOOM.VOC;",             "BOOM.VOC",     "",              9  },
        {"blanks kept",             "KICK.VOC ; Kick",       "KICK.VOC ",    " Kick",         10 },
        {"empty line",              "",                      "",             "",              0  },
        {"file name cut to 12",     "ABCDEFGHIJKLMNOP;x",    "ABCDEFGHIJKL", "x",             17 },
        {"description cut to 30",   "A;" + d40,              "A",            d30,             2  },
        {"no semicolon, cut to 30", e40,                     "",             e30,             0  },
        {"lone LF is a character",  "A\nB;C",                "A\nB",         "C",             4  },
        {"semicolon past 255",      f255x,                   "",             f30,             0  },
        {"semicolon at 255",        g254x,                   "gggggggggggg", "",              255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const banks::BankContents contents = parse_bank(bank("Name", "DIR\\", c.line));
        ASSERT_EQ(contents.entries.size(), 1u);
        EXPECT_EQ(contents.entries[0].file_name.str(), c.file_name);
        EXPECT_EQ(contents.entries[0].description.str(), c.description);
        EXPECT_EQ(contents.entries[0].semicolon_position, c.semicolon);
    }
}

// A CR ends a line and takes one LF after it along; a further LF, or one without a CR, is an
// ordinary character. Code 26 ends the text wherever it stands. At least one entry line is read,
// so a text that ends early gives one empty entry. With A.VOC;a and two empty lines after it the
// count is 3, as the last CR LF ends a line and opens no new one.
TEST(BankFileText, LineEndsEndOfTextAndLimits) {
    struct Case {
        const char *what;
        std::string bytes;
        const char *name;
        const char *directory;
        std::size_t entries;
        const char *last_file_name;
    };
    const Case cases[] = {
        {"empty file",            "",                                  "",                "",          1, ""     },
        {"two lines only",        "Kit\r\nD:\\KIT\\\r\n",              "Kit",             "D:\\KIT\\", 1, ""     },
        {"two lines, no end",     "Kit\r\nD:\\KIT\\",                  "Kit",             "D:\\KIT\\", 1, ""     },
        {"last line, no end",     "Kit\r\n\r\nA.VOC;a\r\nB.VOC;b",     "Kit",             "",          2, "B.VOC"},
        {"trailing empty lines",  "Kit\r\n\r\nA.VOC;a\r\n\r\n\r\n",    "Kit",             "",          3, ""     },
        {"lone CR ends a line",   "Kit\rDIR\\\rA.VOC;a",               "Kit",             "DIR\\",     1, "A.VOC"},
        {"LF only: one line",     "Drum kit number one\nD\\\nA;a\n",   "Drum kit number", "",          1, ""     },
        {"code 26 in an entry",   "Kit\r\n\r\nA;a\r\nB.VOC;b\032C;c",  "Kit",             "",          2, "B.VOC"},
        {"code 26 at a line",     "Kit\r\n\r\nA.VOC;a\r\n\032\r\nB;b", "Kit",             "",          1, "A.VOC"},
        {"code 26 in the name",   "Ki\032t\r\nDIR\r\nA.VOC;a",         "Ki",              "",          1, ""     },
        {"name cut to 15",        "A bank name longer\r\nD\\\r\nA;a",  "A bank name lon", "D\\",       1, "A"    },
        {"CR LF LF keeps the LF", "Kit\r\n\nDIR\r\nA.VOC;a",           "Kit",             "\nDIR",     1, "A.VOC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const banks::BankContents contents = parse_bank(c.bytes);
        EXPECT_EQ(contents.name.str(), c.name);
        EXPECT_EQ(contents.directory.str(), c.directory);
        ASSERT_EQ(contents.entries.size(), c.entries);
        EXPECT_EQ(contents.entries.back().file_name.str(), c.last_file_name);
    }
}

// DOS cut the directory at 86 characters; here it holds any path the host takes.
TEST(BankFileText, DirectoryKeepsAnyPathTheHostTakes) {
    const std::string deep(300, 'd');
    EXPECT_EQ(parse_bank(bank("Kit", deep, "A;a")).directory.str(), deep);
    const std::string too_long(base::DirectoryMax + 10, 'd');
    EXPECT_EQ(parse_bank(bank("Kit", too_long, "A;a")).directory.str(),
              too_long.substr(0, base::DirectoryMax));
}

TEST(BankFileText, ReadsFortySixEntryLinesAtMost) {
    std::string entries;
    for (int k = 1; k <= 50; ++k)
        entries += "F" + std::to_string(k) + ".VOC;sound " + std::to_string(k) + "\r\n";
    const banks::BankContents contents = parse_bank(bank("Many", "", entries));
    ASSERT_EQ(contents.entries.size(), 46u);
    // The entries count from 0, unlike the slots of the program state, so index 45 is the 46th
    // line.
    EXPECT_EQ(contents.entries[45].file_name.str(), "F46.VOC");
    EXPECT_EQ(contents.entries[45].description.str(), "sound 46");
}

TEST(RuntimeErrorReport, ShowsTheNumberInThreeDigits) {
    EXPECT_EQ(banks::runtime_error_report(5, "CHANGEBANK:open"),
              "Runtime error 005 at CHANGEBANK:open.\n");
    EXPECT_EQ(banks::runtime_error_report(100, "X"), "Runtime error 100 at X.\n");
}

// Starts from a bank 9 with a different name in each slot, so that a test can tell an untouched
// table from a partly loaded one. The bank files belong in the current directory, which the guard
// sets to dir.
struct ChangeBank : ::testing::Test {
    TempDirectory dir;
    CurrentDirectoryGuard cwd{dir.path()};
    TestSystem t;
    base::ProgramState &st = t.state;

    void SetUp() override {
        st.SCREEN = true;
        st.SOUNDBANK = 9;
        st.SOUNDBANKNAME = "Before";
        st.SOUNDDIRECTORY = "before/";
        for (std::size_t s = 1; s <= base::SlotCount; ++s) {
            st.FILENAME[s] = "OLD" + std::to_string(s) + ".VOC";
            st.SOUNDNAME[s] = "old " + std::to_string(s);
        }
    }
    // Gives the exit code if the bank change ends the program, and nullopt if it returns normally.
    std::optional<int> change(std::uint8_t bank_number) {
        return t.run([&] { banks::CHANGEBANK(t.sys, bank_number); });
    }
};

TEST_F(ChangeBank, LoadsTheExampleBankAndDrawsItsTitle) {
    dir.write_file("SOUND.2", "Drum kit\r\nD:\\KIT\\\r\nKICK.VOC;Bass drum\r\nSNARE.VOC;Snare, "
                              "rim shot\r\n\r\nHAT.VOC;Hi-hat;closed\r\nCRASH.VOC\r\n");
    EXPECT_EQ(change(2), std::nullopt);
    EXPECT_EQ(st.SOUNDBANK, 2);
    EXPECT_EQ(st.SOUNDBANKNAME, "Drum kit");
    EXPECT_EQ(st.SOUNDDIRECTORY, "D:\\KIT\\");
    EXPECT_EQ(st.FILENAME[1], "KICK.VOC");
    EXPECT_EQ(st.SOUNDNAME[1], "Bass drum");
    EXPECT_EQ(st.SOUNDNAME[2], "Snare, rim shot");
    EXPECT_TRUE(st.FILENAME[3].empty());
    EXPECT_TRUE(st.SOUNDNAME[3].empty());
    EXPECT_EQ(st.SOUNDNAME[4], "Hi-hat;closed");
    EXPECT_TRUE(st.FILENAME[5].empty());
    EXPECT_EQ(st.SOUNDNAME[5], "CRASH.VOC");
    t.expect_slots_empty_from(6);
    EXPECT_EQ(st.CODE, 0); // the last entry line had no semicolon
    EXPECT_EQ(t.text(1, 1, 29), "SOUND BANK # 2  --  Drum kit ");
    EXPECT_EQ(t.text(4, 2, 8), "KICK.VOC");
}

TEST_F(ChangeBank, FindsTheBankFileInAnyCase) {
    dir.write_file("sound.7", "Lower\r\n\r\nA.VOC;a");
    EXPECT_EQ(change(7), std::nullopt);
    EXPECT_EQ(st.SOUNDBANKNAME, "Lower");
    EXPECT_EQ(st.FILENAME[1], "A.VOC");
}

TEST_F(ChangeBank, LooksInTheCurrentDirectoryNotTheSoundDirectory) {
    dir.write_file("before/SOUND.4", "Wrong\r\n\r\nA.VOC;a");
    const std::uint64_t drawn = t.console.version();
    EXPECT_EQ(change(4), std::nullopt);
    EXPECT_EQ(st.SOUNDBANK, 9);
    EXPECT_EQ(st.SOUNDBANKNAME, "Before");
    EXPECT_EQ(st.SOUNDDIRECTORY, "before/");
    EXPECT_EQ(st.FILENAME[46], "OLD46.VOC");
    EXPECT_EQ(t.console.version(), drawn);
}

TEST_F(ChangeBank, EmptyFileEmptiesTableNameAndDirectory) {
    dir.write_file("SOUND.1", "");
    EXPECT_EQ(change(1), std::nullopt);
    EXPECT_EQ(st.SOUNDBANK, 1);
    EXPECT_TRUE(st.SOUNDBANKNAME.empty());
    EXPECT_TRUE(st.SOUNDDIRECTORY.empty());
    t.expect_slots_empty_from(1);
    EXPECT_EQ(t.text(1, 1, 21), "SOUND BANK # 1  --   ");
}

TEST_F(ChangeBank, EndOfTextEndsTheBank) {
    // The literal is split after \x1a because a hex escape takes in all hex digits that follow,
    // and the C of C.VOC is one.
    dir.write_file("SOUND.5", bank("Cut", "",
                                   "A.VOC;a\r\nB.VOC;b\r\n\x1a"
                                   "C.VOC;c\r\n"));
    EXPECT_EQ(change(5), std::nullopt);
    EXPECT_EQ(st.FILENAME[2], "B.VOC");
    t.expect_slots_empty_from(3);
}

// Without a CR the first line runs to the end of the file; the cut at 15 characters falls right
// after the word "only".
TEST_F(ChangeBank, LineFeedOnlyFileIsOneLongFirstLine) {
    dir.write_file("SOUND.6", "Line feeds only\nDIR/\nA.VOC;a\nB.VOC;b\n");
    EXPECT_EQ(change(6), std::nullopt);
    EXPECT_EQ(st.SOUNDBANKNAME, "Line feeds only");
    EXPECT_TRUE(st.SOUNDDIRECTORY.empty());
    t.expect_slots_empty_from(1);
}

TEST_F(ChangeBank, MoreThanFortySixEntryLinesFillEverySlot) {
    std::string entries;
    for (int k = 1; k <= 48; ++k)
        entries += "N" + std::to_string(k) + ".VOC;" + std::to_string(k) + "\r\n";
    dir.write_file("SOUND.255", bank("Full", "snd/", entries));
    EXPECT_EQ(change(255), std::nullopt);
    EXPECT_EQ(st.SOUNDBANK, 255);
    for (std::size_t s = 1; s <= base::SlotCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(st.FILENAME[s], "N" + std::to_string(s) + ".VOC");
    }
    EXPECT_EQ(t.text(1, 1, 25), "SOUND BANK # 255  --  Ful");
}

// Bank 0 comes from a search of SOUNDDIRECTORY, here before/, rather than from a bank file.
// MAXSOUNDSIZE has to exceed the file's one byte, or the search would pass it over.
TEST_F(ChangeBank, BankZeroAutoDefinesAndDraws) {
    dir.write_file("before/BOOM.VOC", "x");
    st.MAXSOUNDSIZE = 1000;
    EXPECT_EQ(change(0), std::nullopt);
    EXPECT_EQ(st.SOUNDBANK, 0);
    EXPECT_EQ(st.FILENAME[1], "BOOM.VOC");
    EXPECT_EQ(t.text(1, 1, 32), "SOUND BANK # 0  --  Auto Defined");
}

// The directory passes as an existing file, so SOUNDBANK is already 3 when the open fails, while
// the name is still the old one. The exit procedure must run on this way out too.
TEST_F(ChangeBank, DirectoryNamedLikeABankIsRuntimeErrorFive) {
    dir.make_directory("SOUND.3");
    bool exit_procedure_ran = false;
    t.exit.exit_proc = [&] { exit_procedure_ran = true; };
    EXPECT_EQ(change(3), 5);
    EXPECT_EQ(t.report, "Runtime error 005 at CHANGEBANK:open.\n");
    EXPECT_TRUE(exit_procedure_ran);
    EXPECT_EQ(st.SOUNDBANK, 3);
    EXPECT_EQ(st.SOUNDBANKNAME, "Before");
}

// Whatever the file holds, no more than a bank can use is read: a first line that runs past
// that point ends the text, and a sparse file of 2 GB costs no more than a small one.
TEST_F(ChangeBank, ReadsNoFurtherThanABankCanUse) {
    // The line end lies past the part that is read, so the first line takes up all of it, and
    // directory and entries stay empty.
    dir.write_file("SOUND.1", std::string(banks::BankFileMaxBytes + 10, 'x') + "\r\nDIR\\\r\nA;a");
    EXPECT_EQ(change(1), std::nullopt);
    EXPECT_EQ(st.SOUNDBANKNAME, std::string(15, 'x'));
    EXPECT_EQ(st.SOUNDDIRECTORY, "");
    t.expect_slots_empty_from(1);

    const fs::path sparse = dir.write_file("SOUND.2", "Sparse\r\n\r\nA.VOC;a");
    // Grows the file to 2147483648 bytes without writing them. The type matters: 2 << 30 overflows
    // a 32-bit int. The added zeros follow the semicolon of the entry, so the file name is not
    // affected.
    fs::resize_file(sparse, std::uintmax_t{2} << 30);
    EXPECT_EQ(change(2), std::nullopt);
    EXPECT_EQ(st.SOUNDBANKNAME, "Sparse");
    EXPECT_EQ(st.FILENAME[1], "A.VOC");
}

// Anything but a regular file cannot be read: at start-up the old board's run-time error.
TEST_F(ChangeBank, SpecialFileNamedLikeABankIsRuntimeErrorFive) {
    // Opening a FIFO for reading normally waits for a writer, reading /dev/zero has no end, and a
    // link to itself cannot be resolved. A plain open and read would hang or run on for the first
    // two; the link must still count as present, since a missing file gives no error.
    ASSERT_EQ(::mkfifo((dir.path() / "SOUND.1").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir.path() / "SOUND.2");
    fs::create_symlink("SOUND.3", dir.path() / "SOUND.3");
    for (const std::uint8_t number : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(change(number), 5);
        EXPECT_EQ(t.report, "Runtime error 005 at CHANGEBANK:open.\n");
    }
}

// While the board runs, a bank that cannot be read changes nothing at all.
TEST_F(ChangeBank, IfReadableLeavesEverythingForABankThatCannotBeRead) {
    dir.make_directory("SOUND.1");
    ASSERT_EQ(::mkfifo((dir.path() / "SOUND.2").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir.path() / "SOUND.3");
    fs::create_symlink("SOUND.4", dir.path() / "SOUND.4");
    fs::permissions(dir.write_file("SOUND.5", "Locked\r\n\r\nL.VOC;l"), fs::perms::none);
    // Root can open a file in spite of its permissions; bank 5 would then be readable, so the loop
    // leaves it out.
    const bool root_reads_anything = std::ifstream(dir.path() / "SOUND.5").is_open();
    // Bank 6 has no file at all and must be treated like the unreadable ones.
    for (int bank = 1; bank <= 6; ++bank) {
        if (bank == 5 && root_reads_anything)
            continue;
        SCOPED_TRACE(bank);
        const auto number = static_cast<std::uint8_t>(bank);
        bool changed = true;
        EXPECT_EQ(t.run([&] { changed = banks::change_bank_if_readable(t.sys, number); }),
                  std::nullopt);
        EXPECT_FALSE(changed);
        EXPECT_EQ(st.SOUNDBANK, 9);
        EXPECT_EQ(st.SOUNDBANKNAME, "Before");
        EXPECT_EQ(st.SOUNDDIRECTORY, "before/");
        EXPECT_EQ(st.FILENAME[46], "OLD46.VOC");
    }
    dir.write_file("SOUND.7", "Seven\r\n\r\nS.VOC;s");
    EXPECT_TRUE(banks::change_bank_if_readable(t.sys, 7));
    EXPECT_EQ(st.SOUNDBANK, 7);
    EXPECT_EQ(st.FILENAME[1], "S.VOC");
    t.expect_slots_empty_from(2);
}

// A file system whose bank file fails at one chosen step, as a damaged disk would.
class FailingFileSystem final : public host::FileSystem {
public:
    // The step that fails; open passes it on to the File, which handles Read and Close.
    enum class Step { Open, Read, Close };
    explicit FailingFileSystem(Step step) : step_(step) {}

    // AccessDenied is what ends up as run-time error 5. On success the error is cleared
    // explicitly, since the caller's variable may hold an earlier value.
    std::unique_ptr<host::ReadableFile> open(std::string_view, host::FileError &error) override {
        if (step_ == Step::Open) {
            error = host::FileError::AccessDenied;
            return nullptr;
        }
        error = host::FileError::None;
        return std::make_unique<File>(step_);
    }
    std::vector<host::DirectoryEntry> search(std::string_view) override { return {}; }
    void for_each_match_of_any(std::span<const std::string>,
                               const std::function<bool(const host::DirectoryEntry &)> &) override {
    }
    // Makes any bank look present, so CHANGEBANK goes on to the open instead of returning early.
    bool exists(std::string_view) override { return true; }
    std::string current_directory() override { return "/"; }
    host::FileError update_file(std::string_view, std::size_t, const host::FileChange &) override {
        return host::FileError::AccessDenied;
    }

private:
    class File final : public host::ReadableFile {
    public:
        explicit File(Step step) : step_(step) {}
        std::int64_t size() const override { return 100; }
        // Hands over 18 bytes, fewer than the 100 that size reports, so the count returned is what
        // matters. A failing read fills the buffer as well, which leaves error as the sole sign of
        // failure.
        std::size_t read(std::span<std::byte> out, host::FileError &error) override {
            error = step_ == Step::Read ? host::FileError::ReadError : host::FileError::None;
            const std::string_view text = "Name\r\nDir\r\nA.VOC;a";
            std::memcpy(out.data(), text.data(), text.size());
            return text.size();
        }
        bool seek(std::int64_t) override { return false; }
        host::FileError close() override {
            return step_ == Step::Close ? host::FileError::ReadError : host::FileError::None;
        }

    private:
        Step step_;
    };
    Step step_;
};

// Read and close both give ReadError and so share code 100; the place named in the report tells
// them apart. SOUNDBANK is 1 in all three cases, as the number is set before the open.
TEST(ChangeBankFailure, EveryFailingStepEndsTheProgramWithItsNumber) {
    struct Case {
        const char *what;
        FailingFileSystem::Step step;
        int code;
        const char *report;
    };
    const Case cases[] = {
        {"open",  FailingFileSystem::Step::Open,  5,   "Runtime error 005 at CHANGEBANK:open.\n" },
        {"read",  FailingFileSystem::Step::Read,  100, "Runtime error 100 at CHANGEBANK:read.\n" },
        {"close", FailingFileSystem::Step::Close, 100, "Runtime error 100 at CHANGEBANK:close.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSystem t;
        FailingFileSystem files(c.step);
        // A second System over the parts of t with the file system exchanged; exit and state stay
        // shared, so t.run and t.report still see the outcome.
        base::System sys{t.state, t.console, t.heap,       t.exit,        files,
                         t.clock, t.driver,  t.macro_book, t.macro_player};
        EXPECT_EQ(t.run([&] { banks::CHANGEBANK(sys, 1); }), c.code);
        EXPECT_EQ(t.report, c.report);
        EXPECT_EQ(t.state.SOUNDBANK, 1);
    }
}

// One table is filled at the first slot and the other at the last, so a loop that stops short of
// either end can be caught.
TEST(SoundTable, EmptyingClearsEverySlot) {
    base::ProgramState state;
    state.FILENAME[1] = "A.VOC";
    state.SOUNDNAME[46] = "last";
    banks::empty_sound_table(state);
    for (std::size_t s = 1; s <= base::SlotCount; ++s) {
        EXPECT_TRUE(state.FILENAME[s].empty());
        EXPECT_TRUE(state.SOUNDNAME[s].empty());
    }
}

} // namespace
