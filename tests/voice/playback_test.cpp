/*
 * Loads sound files from a temporary directory into one buffer and plays them by key, against a
 * simulated system whose driver, console and keyboard record what was done to them. A press picks
 * a file by the key's slot, loads it unless LASTSOUND says the buffer already holds that key's
 * sound, and hands the driver the bytes behind the file's first 26. A failed load sets LASTSOUND
 * back to NoKey. The state lives on between presses within a test, so the order of the presses
 * matters.
 */
#include "voice/playback.h"

#include "base/program_state.h"
#include "host/heap_arena.h"
#include "screen/text_console.h"
#include "support/temp_directory.h"
#include "support/test_system.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

#include <algorithm>

using support::TempDirectory;
using support::TestSystem;

namespace {

// The pattern repeats every 251 bytes, which does not divide the 65535 bytes of a piece (24 are
// left over), so a piece put in the wrong place does not match by chance.
std::string pattern(std::size_t bytes, char seed) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    return data;
}

struct Playback : ::testing::Test {
    TempDirectory dir;
    TestSystem t{500000};
    base::ProgramState &st = t.state;

    // The calls are cleared after the status word is set, so that the lists compared later begin
    // with the test's own presses.
    void SetUp() override {
        t.driver.set_status_word(&st.VOCSTATUSWORD);
        t.driver.calls.clear();
        use_buffer(400000);
    }
    void use_buffer(std::size_t bytes) {
        st.MAXSOUNDSIZE = static_cast<std::int32_t>(bytes);
        st.SOUND = t.heap.allocate(bytes);
        ASSERT_NE(st.SOUND, nullptr);
        // Tests look for zeros behind the loaded bytes to see where a load stopped, so the buffer
        // must start out blank.
        std::fill_n(st.SOUND, bytes, std::byte{0});
        st.SOUNDDIRECTORY = dir.prefix();
        // With no key known, the first press has to read its file.
        st.LASTSOUND = base::NoKey;
        st.SOUNDNUMBER = 'a';
    }
    std::string buffer(std::size_t from, std::size_t bytes) const {
        return std::string(reinterpret_cast<const char *>(st.SOUND) + from, bytes);
    }
    void press(char key) {
        st.SOUNDNUMBER = static_cast<std::uint8_t>(key);
        voice::PLAYSOUND(t.sys, static_cast<std::uint8_t>(base::slot_for_key(st.SOUNDNUMBER)));
    }
};

} // namespace

TEST_F(Playback, LoadsAFileInPiecesOneAfterTheOther) {
    const std::string data = pattern(70000, 'a');
    dir.write_file("S.VOC", data);
    // 70000 bytes take two pieces, 65535 + 4465, and the second must begin right where the first
    // ended.
    EXPECT_TRUE(voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "S.VOC"));
    EXPECT_EQ(buffer(0, 70000), data);
    EXPECT_EQ(buffer(70000, 1), std::string(1, '\0'));
}

TEST_F(Playback, LoadsAtMostFivePiecesOfAFile) {
    const std::string data = pattern(400000, 'b');
    dir.write_file("BIG.VOC", data);
    EXPECT_TRUE(voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "BIG.VOC"));
    // 5 * 65535 = 327675. The buffer has room for all 400000 bytes, so it is the count of pieces
    // that ends the load here, and a file cut short still counts as loaded.
    EXPECT_EQ(buffer(0, 327675), data.substr(0, 327675));
    EXPECT_EQ(buffer(327675, 10), std::string(10, '\0'));
}

TEST_F(Playback, NeverWritesPastTheBuffer) {
    TestSystem small{2000};
    small.state.MAXSOUNDSIZE = 1000;
    small.state.SOUND = small.heap.allocate(1000);
    // Allocated right after the buffer, the guard catches bytes written past its end: each one
    // changed lowers the count below 1000.
    std::byte *guard = small.heap.allocate(1000);
    std::fill_n(guard, 1000, std::byte{0x55});
    dir.write_file("S.VOC", pattern(5000, 'c'));
    EXPECT_TRUE(voice::LOADBUFFER(small.sys, small.state.SOUND, dir.prefix() + "S.VOC"));
    EXPECT_EQ(std::count(guard, guard + 1000, std::byte{0x55}), 1000);
}

TEST_F(Playback, AShorterFileLeavesTheOlderBytesBehindIt) {
    dir.write_file("LONG.VOC", std::string(100, 'L'));
    dir.write_file("SHORT.VOC", std::string(40, 'S'));
    voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "LONG.VOC");
    voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "SHORT.VOC");
    // A load does not clear the buffer first, so the length of the last load has to be known apart
    // from the buffer's contents.
    EXPECT_EQ(buffer(0, 100), std::string(40, 'S') + std::string(60, 'L'));
}

TEST_F(Playback, AFailedLoadBlanksTheStatusLine) {
    t.console.WINDOW(1, 25, 80, 25);
    t.console.write("old notice");
    EXPECT_FALSE(voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "NONE.VOC"));
    EXPECT_EQ(t.text(1, 25, 10), std::string(10, ' '));
}

TEST_F(Playback, AKeyLoadsItsFileOnceAndThenPlaysFromTheBuffer) {
    st.FILENAME[3] = "C.VOC";
    dir.write_file("C.VOC", pattern(300, 'c'));
    press('c');
    EXPECT_EQ(st.LASTSOUND, 'c');
    EXPECT_EQ(t.text(1, 25, 22), "Playing sound [C.VOC] ");
    // Column 22 holds the space that ends the 22 characters checked above, so the two checks
    // overlap by one.
    EXPECT_EQ(t.text(22, 25, 4), " ...");
    // Without its file the second press can succeed only from the buffer.
    std::filesystem::remove(dir.path() / "C.VOC");
    press('c'); // plays again without the file
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 8, 6}));
    EXPECT_EQ(buffer(0, 300), pattern(300, 'c'));
}

// One buffer serves all the presses in turn: b follows the longer a, whose bytes 100 to 999 still
// lie behind it and must not reach the driver. From 1000 bytes read, 1000 - 26 = 974 are passed
// on. The 20 bytes of d are fewer than 26 and give 0, not a number below zero.
TEST_F(Playback, TheDriverGetsOnlyTheBytesTheLastLoadRead) {
    st.FILENAME[1] = "LONG.VOC";
    st.FILENAME[2] = "SHORT.VOC";
    st.FILENAME[3] = "BIG.VOC";
    st.FILENAME[4] = "HEADER.VOC";
    dir.write_file("LONG.VOC", pattern(1000, 'l'));
    dir.write_file("SHORT.VOC", pattern(100, 's'));
    dir.write_file("BIG.VOC", pattern(400000, 'b'));
    dir.write_file("HEADER.VOC", pattern(20, 'h'));
    struct Case {
        char key;
        std::size_t voice_bytes;
    };
    // The second press of b reads nothing and plays the same bytes again.
    const Case cases[] = {
        {'a', 974        },
        {'b', 74         },
        {'b', 74         },
        {'c', 327675 - 26},
        {'d', 0          },
        {'b', 74         },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        press(c.key);
        EXPECT_EQ(t.driver.last_voice_bytes, c.voice_bytes);
        if (c.voice_bytes > 0) {
            EXPECT_EQ(t.driver.last_voice_data, st.SOUND + 26);
        }
    }
}

TEST_F(Playback, AnotherKeyStopsTheSoundBeforeTheBufferIsRewritten) {
    st.FILENAME[1] = "A.VOC";
    // The slot's name is in capitals and the file's is not, so the load also has to find a file
    // whose name differs in case. The keys a and A have slots of their own, 1 and 24.
    st.FILENAME[24] = "UPPER.VOC";
    dir.write_file("A.VOC", std::string(50, 'a'));
    dir.write_file("upper.voc", std::string(50, 'U'));
    press('a');
    press('A');
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 8, 6}));
    EXPECT_EQ(buffer(0, 1), "U");
    EXPECT_EQ(st.LASTSOUND, 'A');
}

TEST_F(Playback, AFailedLoadPlaysNothingAndRingsTheBell) {
    st.FILENAME[1] = "A.VOC";
    dir.write_file("A.VOC", std::string(50, 'a'));
    press('a');
    t.driver.set_status(0);
    struct Case {
        const char *what;
        char key;
        const char *file_name;
    };
    const Case cases[] = {
        {"missing file", 'b', "GONE.VOC"},
        {"empty slot",   'c', ""        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        st.FILENAME[static_cast<std::size_t>(
            base::slot_for_key(static_cast<std::uint8_t>(c.key)))] = c.file_name;
        const std::size_t bells = t.keyboard.bells;
        // Counted just before the press, so that only calls made by the failing press would show.
        const auto calls = t.driver.calls.size();
        press(c.key);
        EXPECT_EQ(t.driver.calls.size(), calls);
        EXPECT_EQ(st.LASTSOUND, base::NoKey);
        EXPECT_EQ(t.keyboard.bells, bells + 1);
        EXPECT_EQ(t.text(1, 25, 8), std::string(8, ' '));
    }
    // With nothing known in the buffer, the first key is read from its file again.
    std::filesystem::remove(dir.path() / "A.VOC");
    // The bytes of a may still be in the buffer, but its file is gone: had the press played from
    // the buffer, LASTSOUND would now be a.
    press('a');
    EXPECT_EQ(st.LASTSOUND, base::NoKey);
}
