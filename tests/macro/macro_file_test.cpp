#include "macro/macro_file.h"

#include "base/program_state.h"
#include "support/temp_directory.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

namespace {

using support::TempDirectory;
using support::TestSystem;

struct MacroFile : ::testing::Test {
    TempDirectory dir;
    support::CurrentDirectoryGuard in_dir{dir.path()};
    TestSystem t;
    macro::MacroBook &book = t.state.macro_book;

    macro::Macro one_key(std::uint8_t key) {
        macro::Macro m;
        m.steps.push_back(macro::MacroStep{key, 0});
        return m;
    }
};

TEST_F(MacroFile, WithoutAFileTheBookIsEmptyAndTheFirstSaveMakesIt) {
    macro::load_macros(t.sys);
    EXPECT_FALSE(book.file_unreadable());
    for (int digit = 0; digit < 10; ++digit)
        EXPECT_TRUE(book.macro(digit).steps.empty()) << digit;
    book.set(6, one_key('f'));
    EXPECT_TRUE(macro::save_macros(t.sys));
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), "6 f:0\r\n");
}

TEST_F(MacroFile, IsFoundInAnyCase) {
    dir.write_file("sonikeys.mac", "2 b:5\n");
    macro::load_macros(t.sys);
    EXPECT_EQ(book.macro(2).steps, (std::vector<macro::MacroStep>{
                                       {'b', 5}
    }));
    book.set(3, one_key('c'));
    EXPECT_TRUE(macro::save_macros(t.sys));
    EXPECT_EQ(dir.read_file("sonikeys.mac"), "2 b:5\n3 c:0\n");
    EXPECT_EQ(dir.read_file("SONIKEYS.MAC"), std::nullopt);
}

TEST_F(MacroFile, AFileThatCannotBeReadIsNeverWrittenOver) {
    dir.make_directory("SONIKEYS.MAC");
    macro::load_macros(t.sys);
    EXPECT_TRUE(book.file_unreadable());
    book.set(1, one_key('a'));
    EXPECT_FALSE(macro::save_macros(t.sys));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "SONIKEYS.MAC"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SONIKEYS.MAC.tmp"));
}

} // namespace
