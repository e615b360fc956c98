/*
 * Runs FINDFILES against real files in a temporary directory and reads the outcome from the shared
 * program state. The search takes SOUNDDIRECTORY and MAXSOUNDSIZE from that state and rewrites the
 * slots, the bank number and the bank name. The fixture first fills the slots, number and name
 * with old values, so whatever a search fails to overwrite shows up in the checks.
 */
#include "banks/auto_bank.h"

#include "base/program_state.h"
#include "host/file_system.h"
#include "screen/text_console.h"
#include "support/test_system.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using support::CurrentDirectoryGuard;
using support::TempDirectory;
using support::TestSystem;

// The padding to two digits makes name order agree with number order; without it S10 would come
// before S2.
std::string numbered(const char *stem, int n) {
    return std::string(stem) + (n < 10 ? "0" : "") + std::to_string(n) + ".VOC";
}

struct FindFiles : ::testing::Test {
    TempDirectory dir;
    // Declared after dir because it needs the path, and so destroyed first, while the directory
    // still exists.
    CurrentDirectoryGuard cwd{dir.path()};
    TestSystem t;
    base::ProgramState &st = t.state;

    void SetUp() override {
        st.MAXSOUNDSIZE = 100;
        st.SOUNDDIRECTORY = "snd/";
        st.SOUNDBANK = 4;
        st.SOUNDBANKNAME = "Bank four";
        for (std::size_t s = 1; s <= base::SlotCount; ++s) {
            st.FILENAME[s] = "OLD.VOC";
            st.SOUNDNAME[s] = "old description";
        }
    }
};

// The size limit is strict: with a buffer of 100, a file of 99 bytes is taken and one of 100 is
// not. Order ignores case, so delta comes before FOXTROT.
TEST_F(FindFiles, FillsSlotsInSearchOrderWithFilesSmallerThanTheBuffer) {
    dir.write_file_of_size("snd/delta.voc", 10);
    dir.write_file_of_size("snd/ALPHA.VOC", 99);
    dir.write_file_of_size("snd/charlie.VOC", 100);
    dir.write_file_of_size("snd/bravo.voc", 101);
    dir.write_file_of_size("snd/echo.txt", 1);
    dir.make_directory("snd/FOXTROT.VOC");
    const std::uint64_t drawn = t.console.version();
    banks::FINDFILES(t.sys);
    EXPECT_EQ(st.FILENAME[1], "ALPHA.VOC");
    EXPECT_EQ(st.SOUNDNAME[1], "snd/ALPHA.VOC");
    EXPECT_EQ(st.FILENAME[2], "delta.voc");
    EXPECT_EQ(st.FILENAME[3], "FOXTROT.VOC"); // a directory reports size 0
    EXPECT_EQ(st.SOUNDNAME[3], "snd/FOXTROT.VOC");
    t.expect_slots_empty_from(4);
    EXPECT_EQ(st.SOUNDBANK, 0);
    EXPECT_EQ(st.SOUNDBANKNAME, "Auto Defined");
    EXPECT_EQ(st.SOUNDDIRECTORY, "snd/");
    EXPECT_EQ(t.console.version(), drawn);
}

// Files that are too large use up no slot. With 48 files and the first two too large, slot 1 holds
// S03 and slot 46 holds S48.
TEST_F(FindFiles, TakesTheFirstFortySixSuitableFiles) {
    struct Case {
        const char *what;
        int files;
        int too_large_first;
    };
    const Case cases[] = {
        {"exactly 46",                 46, 0},
        {"50, the last four left out", 50, 0},
        {"48 with two too large ones", 48, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory sounds;
        for (int k = 1; k <= c.files; ++k)
            sounds.write_file_of_size(numbered("S", k), k <= c.too_large_first ? 500 : 1);
        st.SOUNDDIRECTORY = sounds.prefix();
        banks::FINDFILES(t.sys);
        for (std::size_t s = 1; s <= base::SlotCount; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(st.FILENAME[s], numbered("S", static_cast<int>(s) + c.too_large_first));
        }
    }
}

// A directory that cannot be found is no error: the old slots are still cleared and bank 0 takes
// over.
TEST_F(FindFiles, MissingDirectoryGivesAnEmptyBankZero) {
    st.SOUNDDIRECTORY = "nowhere/";
    banks::FINDFILES(t.sys);
    t.expect_slots_empty_from(1);
    EXPECT_EQ(st.SOUNDBANK, 0);
    EXPECT_EQ(st.SOUNDBANKNAME, "Auto Defined");
}

TEST_F(FindFiles, FewFilesLeaveTheOtherSlotsEmpty) {
    for (int k = 1; k <= 5; ++k)
        dir.write_file_of_size("snd/" + numbered("F", k), 1);
    banks::FINDFILES(t.sys);
    EXPECT_EQ(st.FILENAME[5], "F05.VOC");
    t.expect_slots_empty_from(6);
}

// 25 characters of directory and 12 of file name make 37; the cut at 30 leaves LONGN of the name.
TEST_F(FindFiles, DescriptionIsTheDirectoryAndNameCutToThirty) {
    const std::string directory = "abcdefghijklmnopqrstuvwx/"; // 25 characters
    dir.write_file_of_size(directory + "LONGNAME.VOC", 1);
    st.SOUNDDIRECTORY = directory;
    banks::FINDFILES(t.sys);
    EXPECT_EQ(st.FILENAME[1], "LONGNAME.VOC");
    EXPECT_EQ(st.SOUNDNAME[1], directory + "LONGN");
}

// The directory is joined to the names as it stands, so KIT selects files in the current directory
// that begin with KIT and does not look inside the folder KIT.
TEST_F(FindFiles, DirectoryWithoutSeparatorIsAPlainPrefix) {
    dir.write_file_of_size("KITDRUM.VOC", 1);
    dir.write_file_of_size("SNARE.VOC", 1);
    dir.write_file_of_size("KIT/HAT.VOC", 1);
    st.SOUNDDIRECTORY = "KIT";
    banks::FINDFILES(t.sys);
    EXPECT_EQ(st.FILENAME[1], "KITDRUM.VOC");
    EXPECT_EQ(st.SOUNDNAME[1], "KITKITDRUM.VOC");
    t.expect_slots_empty_from(2);
}

// The base name is longer than eight characters and has a blank, so the slot gets the 8.3 alias.
TEST_F(FindFiles, LongNamesAppearAsAliases) {
    dir.write_file_of_size("snd/Thunder storm.voc", 1);
    banks::FINDFILES(t.sys);
    EXPECT_EQ(st.FILENAME[1], "THUNDE~1.VOC");
    EXPECT_EQ(st.SOUNDNAME[1], "snd/THUNDE~1.VOC");
}

// The extension is matched on the full name: l.wave stays out, although an alias would cut its
// extension to WAV, and so does m.flac.bak.
TEST_F(FindFiles, StreamedFormatsJoinInNameOrderWithoutTheSizeRule) {
    struct File {
        const char *name;
        std::size_t bytes;
    };
    // Sizes of 500 are larger than the buffer of 100 bytes: only a VOC file is passed over.
    const File files[] = {
        {"a.voc",      500},
        {"B.WAV",      500},
        {"c.flac",     500},
        {"D.ogg",      1  },
        {"e.OGA",      1  },
        {"f.opus",     1  },
        {"g.mp3",      500},
        {"h.aiff",     1  },
        {"I.aif",      1  },
        {"j.voc",      1  },
        {"k.txt",      1  },
        {"l.wave",     1  },
        {"m.flac.bak", 1  },
    };
    for (const File &f : files)
        dir.write_file_of_size(std::string("snd/") + f.name, f.bytes);
    banks::FINDFILES(t.sys);
    // Long names keep their DOS aliases: C~1.FLA stands for c.flac.
    const char *const listed[] = {"B.WAV", "C~1.FLA", "D.ogg", "e.OGA", "F~1.OPU",
                                  "g.mp3", "H~1.AIF", "I.aif", "j.voc"};
    for (std::size_t s = 1; s <= std::size(listed); ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(st.FILENAME[s], listed[s - 1]);
        EXPECT_EQ(st.SOUNDNAME[s], std::string("snd/") + listed[s - 1]);
    }
    t.expect_slots_empty_from(std::size(listed) + 1);
}

// 0 < 0 is false, so even an empty file is passed over.
TEST_F(FindFiles, NothingIsSmallerThanAnEmptyBuffer) {
    dir.write_file_of_size("snd/EMPTY.VOC", 0);
    st.MAXSOUNDSIZE = 0;
    banks::FINDFILES(t.sys);
    t.expect_slots_empty_from(1);
}

} // namespace
