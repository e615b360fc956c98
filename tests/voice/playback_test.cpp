/*
 * Drives the loading and playing of sounds with real files in a temporary directory and a fake
 * driver that records its calls. A press stores the key in the shared program state and calls
 * PLAYSOUND with the key's slot; the tests then compare the buffer, LASTSOUND, the status line,
 * the bell and the recorded calls. LASTSOUND ties the buffer to a key: a sound played from the
 * buffer is not read again while its key is the last one, and a failed load sets it back to NoKey.
 * Streamed files are opened anew at each press instead.
 */
#include "voice/playback.h"

#include "base/program_state.h"
#include "host/heap_arena.h"
#include "screen/text_console.h"
#include "support/test_system.h"
#include "temp_directory.h"
#include "voice/driver_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using support::TempDirectory;
using support::TestSystem;

namespace {

// The bytes repeat every 251, which does not divide a piece of 65535 bytes, so a piece stored
// twice or in the wrong place does not match.
std::string pattern(std::size_t bytes, char seed) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    return data;
}

// The files on disk, but for one read or the close of every file, which fails.
class FailingAt final : public host::DosFileSystem {
public:
    // read_number counts from 1; 0 fails the close instead.
    explicit FailingAt(int read_number) : read_number_(read_number) {}
    std::unique_ptr<host::ReadableFile> open(std::string_view dos_path,
                                             host::FileError &error) override {
        std::unique_ptr<host::ReadableFile> file = DosFileSystem::open(dos_path, error);
        // A file that did not open stays null and keeps its error. Each wrapper counts its own
        // reads, so the count starts over with every file opened.
        return file == nullptr ? nullptr : std::make_unique<File>(std::move(file), read_number_);
    }

private:
    class File final : public host::ReadableFile {
    public:
        File(std::unique_ptr<host::ReadableFile> file, int read_number)
            : file_(std::move(file)), read_number_(read_number) {}
        std::int64_t size() const override { return file_->size(); }
        std::size_t read(std::span<std::byte> out, host::FileError &error) override {
            const std::size_t got = file_->read(out, error);
            // Counted before it is compared, so the first read is number 1. With read_number_ at 0
            // no read matches, and the fault is left to close.
            if (++reads_ != read_number_)
                return got;
            // Part of the piece came before the fault, as from a failing disk.
            error = host::FileError::ReadError;
            // All the bytes that were read already lie in out; only the count is halved, so the
            // caller gets a short count together with an error.
            return got / 2;
        }
        bool seek(std::int64_t offset_bytes) override { return file_->seek(offset_bytes); }
        host::FileError close() override {
            // The real file is closed even when a failure is to be reported, so no handle is left
            // open behind it.
            const host::FileError error = file_->close();
            return read_number_ == 0 ? host::FileError::ReadError : error;
        }

    private:
        std::unique_ptr<host::ReadableFile> file_;
        int read_number_;
        int reads_ = 0;
    };
    int read_number_;
};

// Gives each test its own directory, system and sound buffer. st refers into t, so t has to be
// declared before it. The heap of 500000 bytes must stay larger than the 400000 that SetUp takes
// from it.
struct Playback : ::testing::Test {
    TempDirectory dir;
    TestSystem t{500000};
    base::ProgramState &st = t.state;

    void SetUp() override {
        t.driver.set_status_word(&st.VOCSTATUSWORD);
        // The lists of calls that the tests compare then begin with their own first press.
        t.driver.calls.clear();
        use_buffer(400000);
    }
    void use_buffer(std::size_t bytes) {
        st.MAXSOUNDSIZE = static_cast<std::int32_t>(bytes);
        st.SOUND = t.heap.allocate(bytes);
        // A failed assertion returns from here, before the fill below would write through a null
        // pointer.
        ASSERT_NE(st.SOUND, nullptr);
        // Zeros behind a loaded sound show that the load stopped where it should.
        std::fill_n(st.SOUND, bytes, std::byte{0});
        st.SOUNDDIRECTORY = dir.prefix();
        // Without a known key, the first press has to read its file.
        st.LASTSOUND = base::NoKey;
        st.SOUNDNUMBER = 'a';
    }
    std::string buffer(std::size_t from, std::size_t bytes) const {
        return std::string(reinterpret_cast<const char *>(st.SOUND) + from, bytes);
    }
    // The key goes into the state and its slot into the call, and the two must agree. The tests
    // rely on 'a' being slot 1, 'c' slot 3 and 'A' slot 24 when they fill FILENAME.
    void press(char key) {
        st.SOUNDNUMBER = static_cast<std::uint8_t>(key);
        voice::PLAYSOUND(t.sys, static_cast<std::uint8_t>(base::slot_for_key(st.SOUNDNUMBER)));
    }
};

} // namespace

TEST_F(Playback, LoadsAFileInPiecesOneAfterTheOther) {
    const std::string data = pattern(70000, 'a');
    dir.write_file("S.VOC", data);
    EXPECT_TRUE(voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "S.VOC"));
    EXPECT_EQ(buffer(0, 70000), data);
    // The file takes one full piece of 65535 bytes and a second of 4465; the byte after them must
    // still be the zero from use_buffer.
    EXPECT_EQ(buffer(70000, 1), std::string(1, '\0'));
}

TEST_F(Playback, LoadsAtMostFivePiecesOfAFile) {
    const std::string data = pattern(400000, 'b');
    dir.write_file("BIG.VOC", data);
    EXPECT_TRUE(voice::LOADBUFFER(t.sys, st.SOUND, dir.prefix() + "BIG.VOC"));
    // Five pieces of 65535 bytes make 327675. The buffer has room for all 400000, so it is the
    // count of pieces that ends the load here, and the load still reports success.
    EXPECT_EQ(buffer(0, 327675), data.substr(0, 327675));
    EXPECT_EQ(buffer(327675, 10), std::string(10, '\0'));
}

TEST_F(Playback, NeverWritesPastTheBuffer) {
    TestSystem small{2000};
    small.state.MAXSOUNDSIZE = 1000;
    small.state.SOUND = small.heap.allocate(1000);
    // Taken from the same heap straight after the buffer, to catch bytes of the 5000-byte file
    // that go beyond the buffer's 1000.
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
    // Nothing clears the buffer between loads, so its contents alone do not tell how long the
    // latest sound is.
    EXPECT_EQ(buffer(0, 100), std::string(40, 'S') + std::string(60, 'L'));
}

TEST_F(Playback, AFailedLoadBlanksTheStatusLine) {
    // Puts the notice on row 25, the status line, so that the failed load has something to blank.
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
    // Both texts take in column 22, the blank after the bracket; the dots stand in columns 23 to
    // 25.
    EXPECT_EQ(t.text(22, 25, 4), " ...");
    std::filesystem::remove(dir.path() / "C.VOC");
    press('c'); // plays again without the file
    // Function 6 starts the buffer playing and 8 stops it. The second press stops the first sound
    // and starts it again, though its file is gone.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 8, 6}));
    EXPECT_EQ(buffer(0, 300), pattern(300, 'c'));
}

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
        // What the load read, less the 26 bytes in front of the voice data: 1000 gives 974 and 100
        // gives 74. The file of 20 bytes must give 0, not the huge number that an unsigned 20 - 26
        // would wrap to.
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
    st.FILENAME[24] = "UPPER.VOC";
    dir.write_file("A.VOC", std::string(50, 'a'));
    // Lower case on disk but upper case in FILENAME: the file has to be found all the same.
    dir.write_file("upper.voc", std::string(50, 'U'));
    press('a');
    press('A');
    // The stop stands between the two starts. Rewriting the buffer while the driver still played
    // from it would mix the new sound into the old one.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{6, 8, 6}));
    EXPECT_EQ(buffer(0, 1), "U");
    EXPECT_EQ(st.LASTSOUND, 'A');
}

TEST_F(Playback, AFailedLoadPlaysNothingAndRingsTheBell) {
    st.FILENAME[1] = "A.VOC";
    dir.write_file("A.VOC", std::string(50, 'a'));
    press('a');
    // With the status at 0 the sound of a counts as over, so the presses below have nothing to
    // stop and the number of calls stays the same.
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
        const auto calls = t.driver.calls.size();
        press(c.key);
        EXPECT_EQ(t.driver.calls.size(), calls);
        EXPECT_EQ(st.LASTSOUND, base::NoKey);
        EXPECT_EQ(t.keyboard.bells, bells + 1);
        EXPECT_EQ(t.text(1, 25, 8), std::string(8, ' '));
    }
    // With nothing known in the buffer, the first key is read from its file again.
    std::filesystem::remove(dir.path() / "A.VOC");
    press('a');
    // The file is gone, so reading it again fails. Had the key still counted as loaded, LASTSOUND
    // would be 'a'.
    EXPECT_EQ(st.LASTSOUND, base::NoKey);
}

TEST_F(Playback, AReadOrCloseThatFailsPartWayRingsTheBellAndPlaysNothing) {
    struct Case {
        const char *what;
        int failing_read;
    };
    const Case cases[] = {
        {"the first of three reads",  1},
        {"the second of three reads", 2},
        {"the last of three reads",   3},
        {"the close",                 0},
    };
    // A sound of three pieces; the key played before it left its own in the buffer.
    dir.write_file("OLD.VOC", pattern(300, 'o'));
    dir.write_file("LONG.VOC", pattern(2 * voice::BUF + 100, 'l'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FailingAt files(c.failing_read);
        // Shares everything with t.sys except the files, so the faults reach only calls made
        // through sys, while t still shows the bells, the calls and the screen.
        base::System sys{st,      t.console, t.heap,       t.exit,        files,
                         t.clock, t.driver,  t.macro_book, t.macro_player};
        st.FILENAME[1] = "OLD.VOC";
        st.FILENAME[2] = "LONG.VOC";
        st.LASTSOUND = base::NoKey;
        st.SOUNDNUMBER = 'a';
        // Goes through t.sys, whose files do not fail, so that a sound is playing when b is
        // pressed.
        voice::PLAYSOUND(t.sys, 1);
        t.driver.calls.clear();
        const std::size_t bells = t.keyboard.bells;
        st.SOUNDNUMBER = 'b';
        voice::PLAYSOUND(sys, 2);
        EXPECT_EQ(t.driver.functions(), (std::vector<int>{8})) << "only the stop of a";
        EXPECT_EQ(t.keyboard.bells, bells + 1);
        EXPECT_EQ(st.LASTSOUND, base::NoKey);
        EXPECT_EQ(t.text(1, 25, 8), std::string(8, ' '));
    }
}

TEST_F(Playback, AFileOfAStreamedFormatIsHandedToTheDriverEachTimeItsKeyIsPressed) {
    // A FLAC file of two pieces: only the first is read into the buffer, which keeps what
    // lay behind it.
    const std::string flac = "fLaC" + pattern(voice::BUF + 1000, 'f');
    struct Case {
        const char *what;
        std::string bytes;
        bool streamed;
    };
    const Case cases[] = {
        {"a Creative Voice File",  "Creative Voice File\x1a" + pattern(500, 'v'), false},
        {"a FLAC file",            flac,                                    true},
        {"a WAV file",  "RIFF" + std::string(4,       '\x10') + "WAVEfmt " + pattern(80, 'w'),      true},
        {"a file no reader knows", pattern(500,                             'g'), false},
    };
    // Marks the bytes behind the first piece. The cases before the FLAC file are too short to
    // reach them, so a change there means that its second piece was read.
    std::fill_n(st.SOUND + voice::BUF, 1000, std::byte{0x77});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("S.SND", c.bytes);
        st.FILENAME[3] = "S.SND";
        // Key and file name stay the same while the contents change from case to case; without
        // this the next case would play the previous buffer.
        st.LASTSOUND = base::NoKey;
        for (int press_number = 1; press_number <= 2; ++press_number) {
            SCOPED_TRACE(press_number);
            t.driver.calls.clear();
            t.driver.streamed_files.clear();
            press('c');
            const int started = c.streamed ? support::FakeDriver::StreamFunction : 6;
            // Only the last call is compared, because the second press also stops the sound that
            // the first one started.
            EXPECT_EQ(t.driver.functions().back(), started);
            // The list was cleared before the press, so a single entry at the second press proves
            // that the file was handed over again. It must hold the whole file, not just the piece
            // in the buffer.
            EXPECT_TRUE(t.driver.streamed_files == (c.streamed ? std::vector<std::string>{c.bytes}
                                                               : std::vector<std::string>{}));
            EXPECT_EQ(st.LASTSOUND, 'c');
            EXPECT_EQ(t.text(1, 25, 22), "Playing sound [S.SND] ");
        }
        if (c.bytes == flac) {
            EXPECT_TRUE(buffer(0, voice::BUF) == flac.substr(0, voice::BUF));
            EXPECT_TRUE(buffer(voice::BUF, 1000) == std::string(1000, '\x77'));
        }
    }
}

TEST_F(Playback, AStreamedFileThatIsGoneOrEndsUnheardRingsTheBell) {
    st.FILENAME[1] = "A.WAV";
    dir.write_file("A.WAV", "RIFF" + std::string(4, '\x10') + "WAVE" + pattern(80, 'w'));
    press('a');
    ASSERT_EQ(t.driver.functions().back(), support::FakeDriver::StreamFunction);
    const std::size_t bells = t.keyboard.bells;
    // The driver found nothing to play in it: the bell rings once.
    t.driver.stream_failure = true;
    voice::ring_if_stream_failed(t.sys);
    voice::ring_if_stream_failed(t.sys);
    EXPECT_EQ(t.keyboard.bells, bells + 1);
    // A second press opens the file again; it has gone meanwhile.
    std::filesystem::remove(dir.path() / "A.WAV");
    t.driver.calls.clear();
    press('a');
    // The press stops the driver and then cannot open the file, so no stream call follows the
    // stop.
    EXPECT_EQ(t.driver.functions(), (std::vector<int>{8}));
    EXPECT_EQ(t.keyboard.bells, bells + 2);
    EXPECT_EQ(st.LASTSOUND, base::NoKey);
}
