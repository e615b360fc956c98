// The board's reader against files that sox, ffmpeg and sndfile-convert write: every sample as
// the writer's own decode has it for lossless formats, within a step of libsndfile's own
// decode for lossy ones; broken files give what decodes, and say they were cut.
#include "peer_files.h"
#include "read_file.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using peers::board_samples;

// One row of a test table: write_command() turns it into the shell command that makes the file,
// and the tests judge the decode by its last fields. Rows are filled by position, so a field put
// in the middle shifts the ones after it in each table below.
struct Peer {
    const char *what;
    const char *writer;    // sox, ffmpeg or sndfile-convert
    const char *encoder;   // an ffmpeg encoder that must be there, or ""
    std::string arguments; // how the writer writes the file
    const char *extension;
    unsigned rate_hz;
    unsigned channels;
    // Picks both the reference and the tolerance: true compares with the writer's own decode and
    // allows no difference, false compares with libsndfile's decode and allows a step of one.
    bool lossless;
};

// The source, a raw stream of doubles, becomes out.<extension>.
std::string write_command(const Peer &p, const support::TempDirectory &dir) {
    // The tests create this file through dir.path() and the commands name it through dir.prefix(),
    // so both must lead to the same place.
    const std::string in = dir.prefix() + "source.f64";
    const std::string out = dir.prefix() + "out." + p.extension;
    const std::string rate = std::to_string(p.rate_hz);
    const std::string channels = std::to_string(p.channels);
    // A raw stream has no header, so sox must be told rate, sample type and channel count. They
    // have to match what test_signal() was given, or the samples fall into the wrong channels.
    const std::string raw_in =
        "-t raw -r " + rate + " -e floating-point -b 64 -c " + channels + " '" + in + "'";
    // With -D sox adds no dither, so the low bits of the file hold the rounded signal and no
    // random noise.
    if (std::string(p.writer) == "sox")
        return "sox -D " + raw_in + " " + p.arguments + " '" + out + "'";
    if (std::string(p.writer) == "ffmpeg")
        return "ffmpeg -v error -y -f f64le -ar " + rate + " -ac " + channels + " -i '" + in +
               "' " + p.arguments + " '" + out + "'";
    // sndfile-convert reads files only: a 16-bit WAV that sox writes first.
    return "sox -D " + raw_in + " -b 16 '" + dir.prefix() + "pcm16.wav' && sndfile-convert " +
           p.arguments + " '" + dir.prefix() + "pcm16.wav' '" + out + "'";
}

// The writer's own decode of a lossless file (sox for what sndfile-convert wrote).
std::string reference_command(const Peer &p, const support::TempDirectory &dir) {
    const std::string out = dir.prefix() + "out." + p.extension;
    // Doubles hold 24-bit and 32-bit integer samples exactly, so the one rounding to 16 bits is
    // left to board_samples().
    const std::string ref = dir.prefix() + "reference.f64";
    if (std::string(p.writer) == "ffmpeg")
        return "ffmpeg -v error -y -i '" + out + "' -f f64le '" + ref + "'";
    return "sox '" + out + "' -t raw -e floating-point -b 64 '" + ref + "'";
}

// sox is asked for whoever the writer is: the sndfile-convert rows take both their 16-bit input
// and their reference from it. ffmpeg is asked about an encoder only where the row names one.
bool writer_missing(const Peer &p) {
    if (!peers::has_program("sox") || !peers::has_program(p.writer))
        return true;
    return *p.encoder != '\0' && !peers::ffmpeg_has_encoder(p.encoder);
}

// Each row goes through the same steps: write the signal, let the other program encode it, get a
// reference decode, decode with the board's reader, and compare the two as 16-bit samples.
TEST(SndfileReader, ReadsWhatOtherProgramsWriteAsTheyDecodeIt) {
    const Peer cases[] = {
        {"WAV 8-bit mono",            "sox",             "",           "-b 8",                      "wav",  8000,   1, true },
        {"WAV 16-bit stereo",         "sox",             "",           "-b 16",                     "wav",  44100,  2, true },
        {"WAV 24-bit mono",           "sox",             "",           "-b 24",                     "wav",  96000,  1, true },
        {"WAV 32-bit stereo",         "sox",             "",           "-b 32",                     "wav",  192000, 2, true },
        {"WAV float stereo",          "sox",             "",           "-e floating-point -b 32",   "wav",  22050,  2, true },
        {"WAV six channels",          "sox",             "",           "-b 16",                     "wav",  48000,  6, true },
        {"AIFF 16-bit stereo",        "sox",             "",           "-b 16",                     "aiff", 11025,  2, true },
        {"AIFF 24-bit mono",          "sndfile-convert", "",           "-pcm24",                    "aiff", 48000,  1, true },
        {"FLAC 16-bit stereo",        "sox",             "",           "-b 16",                     "flac", 48000,  2, true },
        {"FLAC 24-bit stereo",        "sox",             "",           "-b 24",                     "flac", 96000,  2, true },
        {"FLAC 8-bit mono",           "ffmpeg",          "flac",       "-c:a flac -sample_fmt s16", "flac", 8000,   1, true },
        {"FLAC 24-bit 192 kHz",       "ffmpeg",          "flac",       "-c:a flac -sample_fmt s32", "flac", 192000, 1,
         true                                                                                                               },
        {"WAV 24-bit from ffmpeg",    "ffmpeg",          "pcm_s24le",  "-c:a pcm_s24le",            "wav",  32000,  2, true },
        {"FLAC from sndfile-convert", "sndfile-convert", "",           "-pcm16",                    "flac", 22050,  2, true },
        {"Ogg Vorbis stereo",         "sox",             "",           "-C 6",                      "ogg",  44100,  2, false},
        {"Ogg Vorbis mono",           "ffmpeg",          "libvorbis",  "-c:a libvorbis",            "ogg",  16000,  1, false},
        {"Opus stereo",               "ffmpeg",          "libopus",    "-c:a libopus -b:a 128k",    "opus", 48000,  2, false},
        {"MP3 stereo",                "ffmpeg",          "libmp3lame", "-c:a libmp3lame -b:a 192k", "mp3",  44100,  2, false},
        {"MP3 mono 8 kHz",            "ffmpeg",          "libmp3lame", "-c:a libmp3lame",           "mp3",  8000,   1, false},
    };
    // Counts the rows whose files were made, so that a machine without any of the writers reports
    // a skipped test and not a passed one.
    int written = 0;
    for (const Peer &p : cases) {
        SCOPED_TRACE(p.what);
        if (writer_missing(p)) {
            // Only printed, because GTEST_SKIP would return from the test and drop the rows that
            // follow.
            std::printf("skipped: %s (no %s here)\n", p.what, p.writer);
            continue;
        }
        // A directory for each row, since source.f64, reference.f64 and names such as out.wav come
        // back from row to row.
        support::TempDirectory dir;
        // A quarter of a second of sound at whatever rate: 2000 frames at 8000 Hz, 48000 at 192000
        // Hz. The division drops a fraction, so 11025 Hz gives 2756 frames.
        peers::write_f64(dir.path() / "source.f64",
                         peers::test_signal(p.rate_hz / 4, p.channels, p.rate_hz));
        ASSERT_TRUE(peers::run(write_command(p, dir))) << write_command(p, dir);
        const std::filesystem::path out = dir.path() / ("out." + std::string(p.extension));
        // A lossy file is held to libsndfile's own decode of it.
        if (p.lossless) {
            ASSERT_TRUE(peers::run(reference_command(p, dir))) << reference_command(p, dir);
        }
        ++written;
        // The reference takes the same rounding to 16 bits as the board's samples, so that a
        // difference comes from the decoding and not from two ways of rounding.
        const std::vector<std::int16_t> reference =
            board_samples(p.lossless ? peers::read_f64(dir.path() / "reference.f64")
                                     : peers::decode_with_libsndfile(out));
        const std::optional<peers::Decoded> decoded = peers::decode_with_board(out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format.channels, p.channels);
        if (std::string(p.extension) != "opus") { // Opus decodes at 48 kHz whatever went in
            EXPECT_EQ(decoded->format.sample_rate_hz, p.rate_hz);
        }
        EXPECT_FALSE(decoded->faulted);
        const int difference = peers::largest_difference(decoded->samples, reference);
        // For a lossy row the expected value follows the measured one up to 1: a difference of 0
        // or 1 equals itself and passes, while 2 is compared with 1 and fails.
        EXPECT_EQ(difference, p.lossless ? 0 : std::min(difference, 1))
            << decoded->samples.size() << " samples decoded, " << reference.size() << " expected";
        // Needed for the lossy rows: runs of unequal length give -1, and min(-1, 1) is -1 too, so
        // the check above would let them pass.
        EXPECT_NE(difference, -1);
    }
    if (written == 0)
        GTEST_SKIP() << "no writer installed";
}

// The bytes of a file, changed in place.
void rewrite(const std::filesystem::path &path,
             const std::function<void(std::string &bytes)> &change) {
    // The whole file is read before the stream below truncates it. A file that can't be read
    // reaches the change as an empty string.
    std::string bytes = support::read_file(path).value_or("");
    change(bytes);
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the caller decodes it again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Widened to int before abs, so that -32768 gives 32768, which 16 bits can't hold. No samples give
// 0.
int peak(const std::vector<std::int16_t> &samples) {
    int most = 0;
    for (const std::int16_t s : samples)
        most = std::max(most, std::abs(int{s}));
    return most;
}

// Each file is decoded whole, damaged in place and decoded again; the first decode sets the bounds
// for the length and loudness of the second.
TEST(SndfileReader, ABrokenFileGivesWhatDecodesAndNoNoise) {
    struct Broken {
        const char *what;
        Peer peer;
        std::function<void(std::string &bytes)> damage;
        bool says_cut; // the reader tells the cut, so that the sound fades there
        // libsndfile 1.2 decodes nothing of an Ogg Vorbis stream whose end is cut off: the
        // board then rings the bell.
        bool may_give_nothing = false;
    };
    const auto cut_at = [](double share) {
        // The share is captured by value because the returned function runs long after cut_at()
        // has returned. A share of 0.6 keeps the first 600 of 1000 bytes.
        return [share](std::string &bytes) {
            bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
        };
    };
    // The header of an MPEG frame past the middle loses its sync: the decoder must find the
    // next one.
    const auto break_a_frame = [](std::string &bytes) {
        const std::size_t at = bytes.find("\xff\xfb", bytes.size() / 2);
        // A failed ASSERT returns from this lambda only: the bytes are then written back undamaged
        // and the test, already marked as failed, runs on.
        ASSERT_NE(at, std::string::npos);
        // Four bytes replace four, so the length stays the same and the frames that follow keep
        // their places.
        bytes.replace(at, 4, std::string(4, '\0'));
    };
    const Broken cases[] = {
        {"FLAC cut short",                   {"", "sox", "", "-b 16", "flac", 44100, 2, true}, cut_at(0.6), true},
        {"WAV whose data runs past its end",
         {"", "sox", "", "-b 16", "wav", 48000, 2, true},
         cut_at(0.5),
         true                                                                                                   },
        {"Ogg cut inside a page",
         {"", "sox", "", "-C 3", "ogg", 44100, 2, false},
         cut_at(0.7),
         false,                                                                                                   true},
        {"MP3 with a broken frame",
         {"", "ffmpeg", "libmp3lame", "-c:a libmp3lame", "mp3", 44100, 2, false},
         break_a_frame,                           false                                                                                          },
    };
    for (const Broken &c : cases) {
        SCOPED_TRACE(c.what);
        if (writer_missing(c.peer)) {
            std::printf("skipped: %s (no %s here)\n", c.what, c.peer.writer);
            continue;
        }
        support::TempDirectory dir;
        peers::write_f64(dir.path() / "source.f64", peers::test_signal(44100, 2, c.peer.rate_hz));
        ASSERT_TRUE(peers::run(write_command(c.peer, dir)));
        const std::filesystem::path out = dir.path() / ("out." + std::string(c.peer.extension));
        // Must come before rewrite(), which damages this same file.
        const std::optional<peers::Decoded> whole = peers::decode_with_board(out);
        ASSERT_TRUE(whole);
        rewrite(out, c.damage);
        const std::optional<peers::Decoded> broken = peers::decode_with_board(out);
        ASSERT_TRUE(broken);
        EXPECT_TRUE(c.may_give_nothing || !broken->samples.empty());
        EXPECT_LE(broken->samples.size(), whole->samples.size());
        // Allows a peak 5 percent above the whole file's, 21000 against 20000, so that a burst of
        // noise fails. The product comes first because 21 / 20 alone is 1 in integers.
        EXPECT_LE(peak(broken->samples), peak(whole->samples) * 21 / 20);
        if (c.says_cut) {
            EXPECT_TRUE(broken->faulted);
            // Up to the cut the samples must be exactly those of the whole file: if 50000 come
            // out, they equal its first 50000.
            const std::vector<std::int16_t> prefix(whole->samples.begin(),
                                                   whole->samples.begin() +
                                                       static_cast<long>(broken->samples.size()));
            EXPECT_EQ(peers::largest_difference(broken->samples, prefix), 0);
        }
    }
}

TEST(SndfileReader, AFileCutInsideItsHeaderOrOfNoFormatIsRefused) {
    support::TempDirectory dir;
    const Peer flac{"", "sox", "", "-b 16", "flac", 44100, 1, true};
    if (writer_missing(flac))
        GTEST_SKIP() << "no sox here";
    peers::write_f64(dir.path() / "source.f64", peers::test_signal(4410, 1, 44100));
    ASSERT_TRUE(peers::run(write_command(flac, dir)));
    // A FLAC file opens with a 4-byte marker, a 4-byte block header and 34 bytes of stream
    // information, 42 in all, so 30 bytes end inside the last of these.
    rewrite(dir.path() / "out.flac", [](std::string &bytes) { bytes.resize(30); });
    dir.write_file("noise.bin", std::string(5000, '\x5a'));
    dir.write_file("empty.wav", "");
    for (const char *name : {"out.flac", "noise.bin", "empty.wav"}) {
        SCOPED_TRACE(name);
        const std::optional<peers::Decoded> decoded = peers::decode_with_board(dir.path() / name);
        // Refusing the file and opening it without getting a sample from it both count as a
        // refusal here.
        EXPECT_TRUE(!decoded || decoded->samples.empty());
    }
}

} // namespace
