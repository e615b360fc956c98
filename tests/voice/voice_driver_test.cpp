/*
 * Checks how the driver file is loaded into the heap and how the VOC operations turn into numbered
 * driver calls. The loading tests share a fixture that points the program state at a temporary
 * directory, write a file there, then look at the exit code, state and heap. The other tests give
 * a fake driver its answers or set the state by hand, then compare the calls it recorded. A run
 * that gives nullopt ended without an exit code.
 */
#include "voice/voice_driver.h"

#include "base/program_state.h"
#include "host/heap_arena.h"
#include "support/test_system.h"
#include "temp_directory.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

using support::TempDirectory;
using support::TestSystem;

namespace {

struct DriverLoading : ::testing::Test {
    TempDirectory dir;
    // The 4096 bytes are the whole heap: the free-space checks and the 5000-byte file depend on
    // this size.
    TestSystem t{4096};
    void SetUp() override { t.state.CTVOICEDIRECTORY = dir.prefix(); }
    std::optional<int> load() {
        return t.run([&] { voice::VOCLOADDRIVER(t.sys); });
    }
};

} // namespace

TEST_F(DriverLoading, ReadsTheWholeFileIntoOneHeapBlock) {
    dir.write_file("CT-VOICE.DRV", "driver image");
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(t.state.VOCDRIVERINSTALLED);
    ASSERT_EQ(t.state.VOCDRIVERSIZE, 12);
    ASSERT_NE(t.state.VOCDRIVERPOINTER, nullptr);
    // The image has no terminating zero, so the length is given; the ASSERTs above stop the test
    // before a null or shorter block is read.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t.state.VOCDRIVERPOINTER), 12),
              "driver image");
    EXPECT_EQ(t.heap.total_free(), 4096u - 12u);
}

TEST_F(DriverLoading, FindsTheFileWhateverItsCase) {
    dir.write_file("ct-voice.drv", "x");
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(t.state.VOCDRIVERSIZE, 1);
}

TEST_F(DriverLoading, AnEmptyFileCountsAsADriverWithoutAnImage) {
    dir.write_file("CT-VOICE.DRV", "");
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(t.state.VOCDRIVERINSTALLED);
    EXPECT_EQ(t.state.VOCDRIVERPOINTER, nullptr);
}

TEST_F(DriverLoading, AMissingFileIsReportedAsMissingEvenWhenMemoryIsShort) {
    // With the whole heap taken, a memory check made before the file lookup would give 1005
    // instead of 1003.
    t.heap.allocate(4096);
    EXPECT_EQ(load(), 1003);
    EXPECT_EQ(t.state.VOCDRIVERSIZE, 0);
}

TEST_F(DriverLoading, AFileLargerThanTheLargestBlockIsReportedBeforeAnythingIsRead) {
    dir.write_file("CT-VOICE.DRV", std::string(5000, 'd'));
    EXPECT_EQ(load(), 1005);
    EXPECT_FALSE(t.state.VOCDRIVERINSTALLED);
    // The blank after 4096 shows that no further digit follows.
    EXPECT_EQ(t.text(1, 2, 5), "4096 ");
    EXPECT_EQ(t.heap.total_free(), 4096u);
}

TEST_F(DriverLoading, ADirectoryOfThatNameIsNoDriver) {
    std::filesystem::create_directory(dir.path() / "CT-VOICE.DRV");
    EXPECT_EQ(load(), 1003);
}

TEST(DriverInitialisation, TheCardsAnswerChoosesTheReport) {
    struct Case {
        std::uint16_t answer;
        std::optional<int> exit_code;
    };
    // Only answers 1 to 3 end the run, with 1000 to 1002; 7 stands for a value outside that range
    // and passes like 0.
    const Case cases[] = {
        {0, std::nullopt},
        {1, 1000        },
        {2, 1001        },
        {3, 1002        },
        {7, std::nullopt}
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        TestSystem t;
        t.driver.results[3] = c.answer;
        EXPECT_EQ(t.run([&] { voice::VOCINITDRIVER(t.sys); }), c.exit_code);
        // The status word's address is handed over before the answer is looked at.
        EXPECT_EQ(t.driver.functions(), (std::vector<int>{3, 5}));
    }
}

TEST(DriverOperations, OutputStartsAtByte26AndEndsWhereTheLastLoadStopped) {
    struct Case {
        const char *what;
        std::int32_t loaded_bytes;
        std::size_t voice_bytes;
    };
    // The expected length is the loaded bytes less 26, so 60 gives 34 and 100 gives 74. With
    // nothing loaded it must stay 0, not wrap below zero.
    const Case cases[] = {
        {"nothing loaded yet",             0,   0 },
        {"a file of only its header",      26,  0 },
        {"a file shorter than the buffer", 60,  34},
        {"a file that filled the buffer",  100, 74},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSystem t;
        t.state.MAXSOUNDSIZE = 100;
        t.state.SOUND = t.heap.allocate(100);
        t.state.sound_bytes = c.loaded_bytes;
        voice::VOCOUTPUT(t.sys);
        EXPECT_EQ(t.driver.last_voice_bytes, c.voice_bytes);
        // With no voice bytes the address handed over is left open.
        if (c.voice_bytes > 0) {
            EXPECT_EQ(t.driver.last_voice_data, t.state.SOUND + 26);
        }
    }
}

TEST(DriverOperations, ResultsBecomeFlagsAndLoopPassesItsArgument) {
    TestSystem t;
    EXPECT_FALSE(voice::VOCPAUSE(t.sys.driver));
    EXPECT_FALSE(voice::VOCCONTINUE(t.sys.driver));
    EXPECT_FALSE(voice::VOCLOOP(t.sys.driver, 0));
    EXPECT_TRUE(voice::VOCFREEDRIVER(t.sys.driver));
    voice::VOCPORT(t.sys.driver, 0x220);
    voice::VOCINT(t.sys.driver, 5);
    using Call = support::FakeDriver::Call;
    // Each pair is a function number and its argument, compared in call order; 0x220 and 5 must
    // arrive unchanged.
    EXPECT_EQ(t.driver.calls, (std::vector<Call>{
                                  {10, 0    },
                                  {11, 0    },
                                  {12, 0    },
                                  {9,  0    },
                                  {1,  0x220},
                                  {2,  5    }
    }));
}
