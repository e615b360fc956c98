// voctool encode on what users have: every format libsndfile reads, made here by sox and
// ffmpeg, from a file or standard input; the rate kept exact; a file longer than the board
// plays said so.
#include "voctool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

class VoctoolEncode : public VoctoolCli {
protected:
    // 16-bit samples as sox reads the file, without dither, in the channels asked for.
    std::vector<int> sox_samples(const std::string &name, int channels) {
        const std::string raw = dir_.path("sox.raw");
        // If sox fails, the result is empty and the caller's comparison of lengths fails. With
        // fewer channels asked for than the file has, sox does the mixing.
        if (sox::run("sox -V1 -D " + path(name) + " -t raw -e signed-integer -b 16 -L -c " +
                     std::to_string(channels) + " " + sox::quoted(raw)) != 0)
            return {};
        std::vector<int> samples;
        const std::string chars = sox::read_bytes(raw);
        for (std::size_t i = 0; i + 1 < chars.size(); i += 2)
            samples.push_back(
                static_cast<std::int16_t>(static_cast<unsigned char>(chars[i]) |
                                          static_cast<unsigned char>(chars[i + 1]) << 8));
        return samples;
    }
};

TEST_F(VoctoolEncode, TakesEveryFormatLibsndfileReadsFromAFileAndFromAPipe) {
    // Half a second, 22050 frames. The channels carry different tones, so swapped ones would show,
    // and the gain leaves room below full scale.
    ASSERT_EQ(sox::run("sox -V1 -n -r 44100 -c 2 -b 16 " + path("base.wav") +
                       " synth 0.5 sine 440 sine 660 gain -3"),
              0);
    struct Case {
        const char *what;
        const char *name;
        std::string make; // from base.wav
        unsigned rate_hz;
        int channels;  // in the voice file
        // -2 marks the file that is mixed to mono: its message and exact length are checked, not
        // its samples.
        int tolerance; // against sox's decode; -1: lossy, only the length is compared
    };
    const std::string base = path("base.wav");
    // Each command ends in a space because the output name is appended to it. The 6 channels are
    // the stereo base merged three times. Float gets a tolerance of 1, as two converters may round
    // to 16 bits differently.
    const Case cases[] = {
        {"FLAC",            "a.flac", "sox " + base + " ",                              44100, 2, 0 },
        {"W64",             "a.w64",  "sox " + base + " ",                              44100, 2, 0 },
        {"AIFF",            "a.aiff", "sox " + base + " ",                              44100, 2, 0 },
        {"A-law WAV",       "a.wav",  "sox " + base + " -e a-law ",                     44100, 2, 0 },
        {"mu-law WAV",      "a.wav",  "sox " + base + " -e mu-law ",                    44100, 2, 0 },
        {"MS ADPCM WAV",    "a.wav",  "sox " + base + " -e ms-adpcm ",                  44100, 2, 0 },
        {"IMA ADPCM WAV",   "a.wav",  "sox " + base + " -e ima-adpcm ",                 44100, 2, 0 },
        {"24-bit WAV",      "a.wav",  "sox " + base + " -b 24 ",                        44100, 2, 0 },
        {"float WAV",       "a.wav",  "sox " + base + " -e floating-point -b 32 ",      44100, 2, 1 },
        {"6 channels",      "a.wav",  "sox -M " + base + " " + base + " " + base + " ", 44100, 1, -2},
        {"8 kHz mono",      "a.flac", "sox " + base + " -r 8000 -c 1 ",                 8000,  1, 0 },
        {"Ogg Vorbis",      "a.ogg",  "sox " + base + " ",                              44100, 2, -1},
        {"MP3 from ffmpeg", "a.mp3",  "ffmpeg -v quiet -y -i " + base + " ",            44100, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share a name, so the old file is removed first and cannot be taken for the
        // new one.
        std::filesystem::remove(dir_.path(c.name));
        ASSERT_EQ(sox::run(c.make + path(c.name)), 0);
        // 16-bit PCM adds no loss of its own, so a difference from sox comes from reading the
        // input.
        const ToolRun run =
            voctool("encode " + path(c.name) + " " + path("out.voc") + " --codec s16");
        ASSERT_EQ(run.code, 0) << run.err;
        // A pipe cannot be sought in, unlike a file, yet the result must be the same byte for
        // byte. The shell returns the exit code of the last command, which is voctool.
        ASSERT_EQ(sox::run("cat " + path(c.name) + " | " + VOCTOOL_PATH + " encode - " +
                           path("piped.voc") + " --codec s16 2>/dev/null"),
                  0);
        EXPECT_EQ(sox::read_bytes(dir_.path("piped.voc")), sox::read_bytes(dir_.path("out.voc")));
        const sox::Decoded decoded =
            sox::voctool_decode(dir_.path("out.voc"), dir_.path("out.wav"));
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.audio.sample_rate_hz, c.rate_hz);
        EXPECT_EQ(decoded.audio.channels, c.channels);
        const std::size_t frames = decoded.audio.frames();
        if (c.tolerance == -1) {
            // Lossy formats may pad or trim the ends, so a tenth of the length is allowed: 22050
            // frames, give or take 2205.
            EXPECT_NEAR(static_cast<double>(frames), c.rate_hz * 0.5, c.rate_hz * 0.05);
            continue;
        }
        if (c.tolerance == -2) {
            EXPECT_NE(run.err.find("the 6 channels were mixed into one"), std::string::npos);
            EXPECT_EQ(frames, c.rate_hz / 2);
            continue;
        }
        // sox decodes the same encoded file, not base.wav. What MS or IMA ADPCM lost is then lost
        // on both sides, and a tolerance of 0 can hold.
        const std::vector<int> expected = sox_samples(c.name, c.channels);
        ASSERT_EQ(decoded.samples.size(), expected.size());
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(decoded.samples[i] - expected[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

// Float samples past full scale are clipped, not wrapped round, and a NaN is silence: what
// the board does with the same file.
TEST_F(VoctoolEncode, FloatPastFullScaleIsClippedAndNotANumberIsSilence) {
    const float values[] = {std::nanf(""), 2.0f, -2.0f, 0.5f, -0.25f, 1.0f};
    Bytes data(sizeof values);
    std::memcpy(data.data(), values, sizeof values);
    // Writes a number low byte first in the given count of bytes, as WAV fields need.
    const auto le = [](std::size_t value, int bytes_count) {
        Bytes out;
        for (int i = 0; i < bytes_count; ++i)
            out.push_back(std::byte(value >> (8 * i) & 0xFF));
        return out;
    };
    // A minimal WAV made by hand: format 3 is IEEE float, one channel, 8000 Hz, 8000 * 4 = 32000
    // bytes a second. The RIFF size is the 24 data bytes plus the 36 header bytes that follow the
    // size field.
    const Bytes wav = concat({bytes({'R', 'I', 'F', 'F'}), le(36 + data.size(), 4),
                              bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}), le(16, 4), le(3, 2),
                              le(1, 2), le(8000, 4), le(32000, 4), le(4, 2), le(32, 2),
                              bytes({'d', 'a', 't', 'a'}), le(data.size(), 4), data});
    ASSERT_EQ(voctool("encode " + file("f.wav", wav) + " " + path("f.voc") + " --codec s16").code,
              0);
    const sox::Decoded decoded = sox::voctool_decode(dir_.path("f.voc"), dir_.path("f_out.wav"));
    ASSERT_TRUE(decoded.ok);
    // The scale is 32768: 0.5 gives 16384 and -0.25 gives -8192. 1.0 would give 32768, one more
    // than 16 bits hold, so it is clipped to 32767 just as 2.0 is.
    EXPECT_EQ(decoded.samples, (std::vector<int>{0, 32767, -32768, 16384, -8192, 32767}));
}

TEST_F(VoctoolEncode, KeepsTheRateAndTakesTheTimeConstantOnlyWhenAsked) {
    const std::string wav = file("in.wav", sine_wav(44100, 1, 4410));
    struct Case {
        const char *what;
        const char *options;
        const char *listed;  // in info
        const char *warning; // or none
    };
    // Type 9 stores the rate itself, so 44100 Hz stays exact. A time constant holds 256 - 1000000
    // / rate: 22.68 is rounded to 23, which gives 233, or 0xE9, and plays at 1000000 / 23 =
    // 43478.26 Hz.
    const Case cases[] = {
        {"u8 at 44100 Hz",          "",                "sound (new): 44100 Hz, 8 bits, mono, 8-bit unsigned PCM", nullptr},
        {"4-bit ADPCM at 44100 Hz", "--codec adpcm4",
         "sound (new): 44100 Hz, 4 bits, mono, Creative 4-bit ADPCM",                                             nullptr},
        {"the old block type",      "--time-constant", "sound: 43478.26 Hz (time constant 0xE9)",
         "44100 Hz is written as 43478.26 Hz"                                                                            },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = voctool("encode " + wav + " " + path("out.voc") + " " + c.options);
        ASSERT_EQ(run.code, 0) << run.err;
        // An exact rate must leave standard error empty, so an unexpected warning fails as much as
        // a missing one.
        EXPECT_EQ(run.err.empty(), c.warning == nullptr) << run.err;
        if (c.warning != nullptr) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        }
        const ToolRun info = voctool("info " + path("out.voc"));
        EXPECT_NE(info.out.find(c.listed), std::string::npos) << info.out;
    }
}

TEST_F(VoctoolEncode, SaysWhenTheFileIsLongerThanTheBoardPlays) {
    const ToolRun long_run =
        voctool("encode " + file("long.wav", sine_wav(44100, 1, 441000)) + " " + path("l.voc"));
    ASSERT_EQ(long_run.code, 0);
    // 441043 is 26 bytes of file header, 16 of block header, 441000 samples and the terminator.
    // The first 327675 bytes hold 327633 samples, which last 7.429 s at 44100 Hz.
    EXPECT_NE(long_run.err.find("441043 bytes, longer than the board plays: it loads only the "
                                "first 327675 bytes, 7.429 s of the 10.000 s written"),
              std::string::npos)
        << long_run.err;
    // One second makes about 44 KB, well within the limit, so nothing may be said.
    const ToolRun short_run =
        voctool("encode " + file("short.wav", sine_wav(44100, 1, 44100)) + " " + path("s.voc"));
    ASSERT_EQ(short_run.code, 0);
    EXPECT_EQ(short_run.err, "");
}

} // namespace
