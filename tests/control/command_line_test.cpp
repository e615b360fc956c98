/*
 * Runs the command-line reader on argument lists and checks what it leaves in the program state,
 * on the text console and in the fake driver's list of calls. Number parsing is tested on its own
 * first, because the number options take both its value and its error position. The other tests
 * share a fixture that enters a temporary directory, since the default directories are built from
 * the current one. Several tests run the reader again and again on one state, which also shows
 * that a new run goes back to the defaults.
 */
#include "control/command_line.h"

#include "base/program_state.h"
#include "host/file_system.h"
#include "screen/text_console.h"
#include "support/test_system.h"
#include "temp_directory.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using control::CHECKPARAMETERS;
using control::parse_number;
using support::TestSystem;

TEST(ParseNumber, DecimalHexadecimalSignAndErrorPositions) {
    struct Case {
        const char *value;
        std::int32_t number;
        std::int16_t code;
    };
    // The code is 0 for a good number, otherwise the 1-based position where reading failed, and
    // the number is then 0. A value that ends too early fails one past its end: "+" gives 2, ""
    // gives 1. "2147483648" fails at its tenth digit, the one that passes 2147483647, and the same
    // digits after a minus sign fail at 11. Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1,
    // while the ninth digit of $100000000 fails at position 10. Leading zeros don't count towards
    // these limits.
    const Case cases[] = {
        {"220",           220,        0 },
        {"$220",          544,        0 },
        {"$dC",           220,        0 },
        {"+7",            7,          0 },
        {"-1",            -1,         0 },
        {"256",           256,        0 },
        {"0002147483647", 2147483647, 0 },
        {"$FFFFFFFF",     -1,         0 },
        {"$000000001",    1,          0 },
        {"-$10",          -16,        0 },
        {"",              0,          1 },
        {"1x",            0,          2 },
        {"x1",            0,          1 },
        {"+",             0,          2 },
        {"-",             0,          2 },
        {"$",             0,          2 },
        {"-$",            0,          3 },
        {"$G",            0,          2 },
        {"12 ",           0,          3 },
        {" 12",           0,          1 },
        {"--1",           0,          2 },
        {"1$",            0,          2 },
        {"AB",            0,          1 },
        {"2147483648",    0,          10},
        {"-2147483648",   0,          11},
        {"99999999999",   0,          10},
        {"$100000000",    0,          10},
        {"$123456789",    0,          10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        // No case expects -99, so a parse that leaves the code unwritten shows up.
        std::int16_t code = -99;
        EXPECT_EQ(parse_number(c.value, code), c.number);
        EXPECT_EQ(code, c.code);
    }
}

struct CommandLine : ::testing::Test {
    support::TempDirectory dir;
    // Members are built in the order written: the directory exists before the guard enters it, and
    // the path kept in `here` is read after that.
    support::CurrentDirectoryGuard cwd{dir.path()};
    TestSystem t;
    base::ProgramState &st = t.state;
    // The current directory as the file system shows it, with the separator a run adds.
    std::string here = t.files.current_directory() + "/";

    void check(const std::vector<std::string> &args) { CHECKPARAMETERS(t.sys, args); }
};

TEST_F(CommandLine, NoArgumentsGiveTheDefaults) {
    // Both flags start at the opposite of what the run must leave, so the checks below show that
    // it writes them.
    st.STOPSCREEN = false;
    st.FULLSTOP = true;
    check({});
    EXPECT_EQ(st.SOUNDDIRECTORY, here);
    EXPECT_EQ(st.CTVOICEDIRECTORY, here);
    EXPECT_EQ(st.SOUNDBANK, 0);
    EXPECT_EQ(st.SBINTER, 7);
    // The default is the decimal value 220, the same that /a220 gives; /A$220 would give 544.
    EXPECT_EQ(st.SBADDR, 220);
    EXPECT_TRUE(st.STOPSCREEN);
    EXPECT_FALSE(st.FULLSTOP);
}

// The current directory on Linux is often longer than DOS's 86 characters: the driver and the
// sounds are still found there, whatever its depth.
TEST_F(CommandLine, DeepCurrentDirectoryIsKeptWhole) {
    std::string relative;
    // Each level adds 28 or 29 characters, so twenty of them make 570, enough for the length check
    // below whatever the temporary directory is called.
    for (int level = 0; level < 20; ++level)
        relative += "a directory of some depth " + std::to_string(level) + "/";
    dir.write_file(relative + "CT-VOICE.DRV", "driver");
    support::CurrentDirectoryGuard deep(dir.path() / relative);
    check({});
    const std::string deep_here = t.files.current_directory() + "/";
    ASSERT_GT(deep_here.size(), 500u);
    EXPECT_EQ(st.SOUNDDIRECTORY, deep_here);
    EXPECT_EQ(st.CTVOICEDIRECTORY, deep_here);
    EXPECT_TRUE(t.files.exists(st.CTVOICEDIRECTORY + "CT-VOICE.DRV"));
}

TEST_F(CommandLine, RootDirectoryKeepsItsOneSeparator) {
    // The root's path is the separator itself, so the expected value is written out and not built
    // by adding one, as `here` is.
    support::CurrentDirectoryGuard root("/");
    check({});
    EXPECT_EQ(st.SOUNDDIRECTORY, "/");
    EXPECT_EQ(st.CTVOICEDIRECTORY, "/");
}

TEST_F(CommandLine, BannerAndClearedScreen) {
    // Leaves a blue background and some text behind, so that the blank second row and the black
    // far corner at 80,25 show that the clearing reached the whole screen and reset the colour.
    t.console.TEXTBACKGROUND(screen::BLUE);
    t.console.write("left over");
    check({});
    EXPECT_EQ(t.text(1, 1, 18), "SONIKEYS.EXE  III ");
    EXPECT_EQ(t.fg(1, 1), screen::LIGHTCYAN);
    EXPECT_EQ(t.bg(1, 1), screen::BLACK);
    EXPECT_EQ(t.console.row_text(2), std::string(80, ' '));
    EXPECT_EQ(t.bg(80, 25), screen::BLACK);
    EXPECT_EQ(t.console.cursor_row(), 3);
    EXPECT_EQ(t.console.TEXTATTR, screen::WHITE);
}

// Splits at single spaces. For the last word find() gives npos, which min() turns into the length,
// and the next start then lies past the end. Two spaces in a row would give an empty word, which
// the reader takes as a parameter error.
std::vector<std::string> split(std::string_view args) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < args.size();) {
        const std::size_t end = std::min(args.find(' ', start), args.size());
        words.emplace_back(args.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

TEST_F(CommandLine, NumberOptionsTakeTheLowBits) {
    struct Case {
        const char *args;
        std::uint16_t interrupt;
        std::uint16_t address;
        std::uint8_t bank;
    };
    // The bank keeps the low 8 bits, so 256 gives 0 and -1 gives 255; the address and the
    // interrupt keep 16, so 65537 gives 1 and -2 gives 65534. A number that doesn't parse stores 0
    // and not the default: /I alone gives 0, not 7. The last of two equal options wins, and
    // unknown letters or a lone slash change nothing.
    const Case cases[] = {
        {"/I5 /A$220 /B3",        5,     544, 3  },
        {"/i2 /a220 /b1",         2,     220, 1  },
        {"/B256",                 7,     220, 0  },
        {"/B-1",                  7,     220, 255},
        {"/B1x /I /A$",           0,     0,   0  },
        {"/A65537 /I-2",          65534, 1,   0  },
        {"/B1 /B2",               7,     220, 2  },
        {"/H /h /X5 /x /Q9 / /B", 7,     220, 0  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        check(split(c.args));
        EXPECT_EQ(st.SBINTER, c.interrupt);
        EXPECT_EQ(st.SBADDR, c.address);
        EXPECT_EQ(st.SOUNDBANK, c.bank);
        EXPECT_TRUE(st.STOPSCREEN);
        EXPECT_FALSE(st.FULLSTOP);
    }
}

TEST_F(CommandLine, DirectoriesAsTypedWithASeparatorAtTheEnd) {
    struct Case {
        const char *args;
        const char *sound_directory; // nullptr: the current directory
        const char *driver_directory;
    };
    // A slash is added unless the text already ends in a slash or a backslash. A second /D
    // replaces the first, and /D with nothing after it gives "/", not the current directory.
    const Case cases[] = {
        {"/Dc:\\sb /Cc:\\drv\\", "c:\\sb/", "c:\\drv\\"    },
        {"/dsnd/ /cDRV",         "snd/",    "DRV/"         },
        {"/DA/ /DB",             "B/",      nullptr        },
        {"/D",                   "/",       nullptr        },
        {"/C..\\Drivers\\ /X",   nullptr,   "..\\Drivers\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        check(split(c.args));
        EXPECT_EQ(st.SOUNDDIRECTORY, c.sound_directory ? c.sound_directory : here);
        EXPECT_EQ(st.CTVOICEDIRECTORY, c.driver_directory ? c.driver_directory : here);
    }
}

TEST_F(CommandLine, NumberErrorPositionLandsInCode) {
    // The position counts within the value after the option letter: "1x" fails at 2 and the empty
    // value at 1. A good number sets CODE back to 0.
    check({"/B1x"});
    EXPECT_EQ(st.CODE, 2);
    check({"/B"});
    EXPECT_EQ(st.CODE, 1);
    check({"/B12"});
    EXPECT_EQ(st.CODE, 0);
}

// DOS cut directories at 86 characters; here they hold any path the host takes, with the same
// rule at that length: a separator that does not fit is cut off again.
TEST_F(CommandLine, DirectoriesHoldAnyPathTheHostTakes) {
    struct Case {
        const char *what;
        std::string value;
        std::string result;
    };
    const std::size_t max = base::DirectoryMax;
    const std::string d86(86, 'd'), d300(300, 'd');
    const std::string short_of_max(max - 1, 'd'), at_max(max, 'd');
    // With the separator, a value of max characters would be one too long, so the separator is
    // what goes. In the last row the cut leaves the backslash as the final character, so the value
    // already ends in a separator and needs none.
    const Case cases[] = {
        {"86 characters take the separator", d86,                          d86 + "/"          },
        {"300 characters take it too",       d300,                         d300 + "/"         },
        {"one short of the most take it",    short_of_max,                 short_of_max + "/" },
        {"the most lose it again",           at_max,                       at_max             },
        {"longer ones are cut",              at_max + "eeee",              at_max             },
        {"a backslash as the last one kept", short_of_max + "\\" + "eeee", short_of_max + "\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check({"/D" + c.value, "/C" + c.value});
        EXPECT_EQ(st.SOUNDDIRECTORY, c.result);
        EXPECT_EQ(st.CTVOICEDIRECTORY, c.result);
    }
}

TEST_F(CommandLine, ParameterErrorStopsTheReading) {
    // The word without a slash stops the reading: /B2 before it counts, /I5 after it does not, and
    // /? is never seen, which is why FULLSTOP stays false.
    check({"/B2", "c:\\sb", "/I5", "/?"});
    EXPECT_EQ(t.text(1, 3, 23), "Parameter error: c:\\sb ");
    EXPECT_EQ(t.fg(1, 3), screen::WHITE);
    EXPECT_EQ(t.console.cursor_row(), 4);
    EXPECT_EQ(st.SOUNDBANK, 2);
    EXPECT_EQ(st.SBINTER, 7);
    // The run goes on, so the directories still end in a separator.
    EXPECT_EQ(st.SOUNDDIRECTORY, here);
    EXPECT_EQ(st.CTVOICEDIRECTORY, here);
    EXPECT_FALSE(st.STOPSCREEN);
    EXPECT_FALSE(st.FULLSTOP);
}

TEST_F(CommandLine, EmptyArgumentIsAParameterError) {
    check({""});
    EXPECT_EQ(t.text(1, 3, 17), "Parameter error: ");
    EXPECT_FALSE(st.STOPSCREEN);
}

TEST_F(CommandLine, HelpRequestsEndTheReadingAtOnce) {
    for (const char *request : {"/?", "?", "H", "h", "--help", "-h"}) {
        SCOPED_TRACE(request);
        // The words after the request would set the bank to 9 and raise a parameter error; neither
        // happens.
        check({"/Dc:\\sb", request, "/B9", "bad"});
        EXPECT_EQ(st.SOUNDDIRECTORY, "c:\\sb"); // applied before, without the separator
        EXPECT_EQ(st.SOUNDBANK, 0);
        EXPECT_FALSE(st.STOPSCREEN);
        EXPECT_TRUE(st.FULLSTOP);
        EXPECT_EQ(t.text(1, 3, 44), "For Sound Blaster versions 1.0, 1.5, and 2.0");
    }
}

TEST_F(CommandLine, HelpListingRowsAndColours) {
    check({"/?"});
    const std::string rows[] = {
        "For Sound Blaster versions 1.0, 1.5, and 2.0 | Sound Blaster Pro/ASP compatible",
        "",
        "Valid parameters:  SONIKEYS [[/Ddir][/Cdir][/In][/Annn][/Bn] | [/? | ?]]",
        "   /Ddir      Sound Files Directory other that current       {current directory}",
        "   /Cdir      CT-VOICE.DRV Directory                         {current directory}",
        "   /In        SB Interrupt Number (2, 3, 5 or 7)                             {7}",
        "   /Annn      SB I/O Address in Hex (DO NOT include an H or $)             {220}",
        "   /Bn        Sound Bank                                                     {0}",
        "   /?  /H     Help Listing",
        "",
        "         Example:  SONIKEYS /Dc:\\sb\\samples\\ /Cc:\\sb\\drv\\ /I7 /A220 /B1",
        "",
        "        The last \"\\\" is neccessary in the Sound and CT-VOICE directory!",
        "",
    };
    using namespace screen;
    const int colours[] = {LIGHTBLUE,  WHITE,      WHITE,      LIGHTGREEN, LIGHTGREEN,
                           LIGHTGREEN, LIGHTGREEN, LIGHTGREEN, LIGHTGREEN, WHITE,
                           WHITE,      WHITE,      WHITE,      WHITE};
    for (int i = 0; i < 14; ++i) {
        // The banner takes row 1 and row 2 stays blank, so entry i is on row i + 3: the last, 13,
        // is on row 16, and the cursor ends on 17.
        const int row = i + 3;
        SCOPED_TRACE(row);
        std::string expected = rows[i];
        // Padded to the full width, so that text left over behind a line fails the comparison too.
        expected.resize(80, ' ');
        EXPECT_EQ(t.console.row_text(row), expected);
        EXPECT_EQ(t.fg(1, row), colours[i]);
        EXPECT_EQ(t.bg(80, row), BLACK);
    }
    EXPECT_EQ(t.fg(20, 5), screen::YELLOW); // the usage line after "Valid parameters:  "
    EXPECT_EQ(t.fg(19, 5), screen::WHITE);
    EXPECT_EQ(t.fg(80, 10), screen::LIGHTGREEN);
    EXPECT_EQ(t.console.cursor_row(), 17);
    EXPECT_EQ(t.console.cursor_column(), 1);
    EXPECT_EQ(t.console.row_text(17), std::string(80, ' '));
}

TEST_F(CommandLine, CardSettingsReachTheDriverOnlyOnceItIsInstalled) {
    check({"/I5", "/A$240"});
    EXPECT_TRUE(t.driver.calls.empty());
    st.VOCDRIVERINSTALLED = true;
    check({"/I5", "/A$240", "/B2"});
    // Function 2 gets the interrupt and function 1 the address; the bank option makes no driver
    // call.
    EXPECT_EQ(t.driver.calls, (std::vector<support::FakeDriver::Call>{
                                  {2, 5    },
                                  {1, 0x240}
    }));
}

} // namespace
