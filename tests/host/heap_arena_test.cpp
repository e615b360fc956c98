/*
 * Checks how a memory setting is read and how an arena of that size hands out its blocks. A
 * setting gives a byte count, the default, or no value when it is refused. The arena takes blocks
 * off its free space until a request no longer fits, and they must read as zero. The last test
 * measures the process before and after to see that untouched memory costs nothing.
 */
#include "host/heap_arena.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

// Not set and empty both mean the default; otherwise only digits count, with leading zeros
// allowed. The limit lies at 2147483647, and a number too long for 64 bits must be refused, not
// wrapped round into range.
TEST(MemorySetting, TakesOnlyAByteCountInRange) {
    struct Case {
        const char *setting; // nullptr: not set
        std::optional<std::size_t> bytes;
    };
    const Case cases[] = {
        {nullptr,                   host::DefaultMemoryBytes},
        {"",                        host::DefaultMemoryBytes},
        {"655360",                  655360                  },
        {"9000",                    9000                    },
        {"0",                       0                       },
        {"007",                     7                       },
        {"2147483647",              2147483647              },
        {"2147483648",              std::nullopt            },
        {"99999999999999999999999", std::nullopt            },
        {"abc",                     std::nullopt            },
        {"-5",                      std::nullopt            },
        {"-0",                      std::nullopt            },
        {"+5",                      std::nullopt            },
        {"1e6",                     std::nullopt            },
        {"0x100000",                std::nullopt            },
        {" 5",                      std::nullopt            },
        {"5 ",                      std::nullopt            },
        {"64K",                     std::nullopt            },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting == nullptr ? "not set" : c.setting);
        EXPECT_EQ(host::memory_bytes_from(c.setting), c.bytes);
    }
}

// After 300 of 1000 bytes, 700 are left. The refused request for 701 must take nothing, or the 700
// would no longer fit. A request for no bytes succeeds even when the arena is full.
TEST(HeapArena, HandsOutZeroedBlocksWhileTheyFit) {
    host::HeapArena heap(1000);
    std::byte *driver = heap.allocate(300);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(heap.largest_free_block(), 700u);
    EXPECT_EQ(heap.total_free(), 700u);
    EXPECT_EQ(heap.allocate(701), nullptr);
    std::byte *buffer = heap.allocate(700);
    ASSERT_NE(buffer, nullptr);
    for (std::size_t i = 0; i < 700; ++i)
        ASSERT_EQ(buffer[i], std::byte{0}) << i;
    EXPECT_EQ(heap.largest_free_block(), 0u);
    EXPECT_NE(heap.allocate(0), nullptr);
}

// The resident set of this process in KiB (VmRSS), from the kernel's own account.
std::optional<long> resident_kib() {
    std::ifstream status("/proc/self/status");
    // Six characters are cut off with the label; stol then skips the blanks and stops before the
    // unit. If the file can't be opened, the loop doesn't run and there is no value.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return std::nullopt;
}

// The largest memory a setting allows, all of it taken as the sound buffer, takes from the
// host only the pages the board writes.
TEST(HeapArena, TheLargestArenaCostsOnlyWhatIsWritten) {
    const std::optional<long> before = resident_kib();
    if (!before)
        GTEST_SKIP() << "no /proc/self/status";
    host::HeapArena heap(host::MaxMemoryBytes);
    std::byte *buffer = heap.allocate(heap.largest_free_block());
    ASSERT_NE(buffer, nullptr);
    for (std::size_t i = 0; i < 327675; ++i)
        buffer[i] = std::byte{0x80};
    // Reading the last byte shows that the block spans the whole arena and is zero at its far end
    // without the test having written there.
    EXPECT_EQ(buffer[host::MaxMemoryBytes - 1], std::byte{0});
    const std::optional<long> after = resident_kib();
    ASSERT_TRUE(after);
    // The bound is 64 MiB: ample for the roughly 320 KiB written above, but far below what
    // clearing the arena by hand would take.
    EXPECT_LT(*after - *before, 64 * 1024) << "KiB taken for a 2 GiB arena";
}

} // namespace
