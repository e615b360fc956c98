#include "audio_files/linear_resampler.h"
#include "audio_files/voc_file_decoder.h"
#include "support/voc_builder.h"
#include "voice/voc_render.h"

#include <gtest/gtest.h>

#include <string>

using namespace voice;
using namespace testing_support;

namespace {

std::vector<std::int16_t> resample(std::uint32_t in_hz, std::uint32_t out_hz, std::uint8_t channels,
                                   const std::vector<std::int16_t> &in, std::size_t piece_frames) {
    LinearResampler resampler(in_hz, out_hz, channels);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < in.size(); at += piece_frames * channels)
        resampler.push(std::span(in).subspan(at, std::min(piece_frames * channels, in.size() - at)),
                       out);
    resampler.finish(out);
    return out;
}

std::vector<std::int16_t> ramp(std::size_t count, int step) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::int16_t>(static_cast<int>(i) * step));
    return out;
}

} // namespace

TEST(VocLinearResampler, ConvertsRampsWhateverThePieceSize) {
    struct Case {
        const char *what;
        std::uint32_t in_hz, out_hz;
        std::uint8_t channels;
        std::vector<std::int16_t> in, expected;
    };
    const std::vector<Case> cases = {
        {"equal rates copy exactly",
         11025,                             11025,
         1,                                                {5, -7, 32767, -32768},
         {5, -7, 32767, -32768}                                                                   },
        {                                  "halving keeps every second frame",                     20000, 10000,     1, ramp(8,                    10), {0, 20, 40, 60}},
        {                                  "doubling interpolates, holding the last frame",
         10000,                      20000,
         1,                                        ramp(4,                    10),
         {0, 5, 10, 15, 20, 25, 30, 30}},
        {                                                                                             "channels stay apart",
         10000,                      20000,
         2,                             {0, 100, 10, 200},
         {0, 100, 5, 150, 10, 200, 10, 200}                                                     },
        { "thirds round to the nearest step",
         30000,                                 10000 * 4,
         1,                                    ramp(3,                                                             3),
         {0, 2, 5, 6}}, // positions 0, 0.75, 1.5, 2.25
    };
    for (const Case &c : cases) {
        for (std::size_t piece : {1u, 2u, 3u, 100u}) {
            SCOPED_TRACE(std::string(c.what) + ", piece " + std::to_string(piece));
            EXPECT_EQ(resample(c.in_hz, c.out_hz, c.channels, c.in, piece), c.expected);
        }
    }
}

TEST(VocFileDecoder, PlaysTheFileAsThePlayerDoesInTheFirstSoundsFormat) {
    struct Case {
        const char *what;
        Bytes file;
        FrameFormat format;
        std::vector<std::int16_t> expected;
        bool resampled;
    };
    const std::vector<Case> cases = {
        {"plain 8-bit",
         voc_file({voc_sound(0x9C, 0, bytes({0x90, 0xA0})), voc_terminator()}),
         {10000, 1},
         u8_samples({0x90, 0xA0}),
         false},
        {"an endless repeat plays once",
         voc_file({voc_repeat(0xFFFF), voc_sound(0x9C, 0, bytes({0x90})), voc_repeat_end(),
                   voc_sound(0x9C, 0, bytes({0xA0}))}),
         {10000, 1},
         u8_samples({0x90, 0xA0}),
         false},
        {"a counted repeat plays all its passes",
         voc_file({voc_repeat(2), voc_sound(0x9C, 0, bytes({0x90})), voc_repeat_end()}),
         {10000, 1},
         u8_samples({0x90, 0x90, 0x90}),
         false},
        {"a silence first takes the rate of the sound after it",
         voc_file({voc_silence(1, 0xCE), voc_sound(0x9C, 0, bytes({0x90}))}),            // 20 kHz pause
         {10000, 1},
         u8_samples({0x80, 0x90}),
         true },
        {"a second rate is resampled to the first",
         voc_file({voc_sound(0x9C, 0, bytes({0x80, 0x80})),
                   voc_sound(0xCE, 0, bytes({0x90, 0x98, 0xA0, 0xA8}))}),
         {10000, 1},
         u8_samples({0x80, 0x80, 0x90, 0xA0}),
         true },
        {"stereo after mono is mixed down",
         voc_file({voc_sound(0x9C, 0, bytes({0x90})), voc_extended(0xCE00, 0, 1),
                   voc_sound(0x9C, 0, bytes({0x80, 0xA0}))}),
         {10000, 1},
         u8_samples({0x90, 0x90}),
         true },
        {"mono after stereo is doubled",
         voc_file({voc_extended(0xCE00, 0, 1), voc_sound(0x9C, 0, bytes({0x80, 0xA0})),
                   voc_sound(0x9C, 0, bytes({0x90}))}),
         {10000, 2},
         u8_samples({0x80, 0xA0, 0x90, 0x90}),
         true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VocFileDecode decoded = decode_voc_file(c.file);
        ASSERT_EQ(decoded.error, VocFileError::None);
        EXPECT_EQ(decoded.audio.sample_rate_hz, c.format.sample_rate_hz);
        EXPECT_EQ(decoded.audio.channels, c.format.channels);
        EXPECT_EQ(decoded.audio.samples, c.expected);
        EXPECT_EQ(decoded.resampled, c.resampled);
    }
}

TEST(VocFileDecoder, HonoursALongerHeader) {
    Bytes file = voc_header(0x010A, 30);
    file.insert(file.end(), 4, std::byte{0xEE});
    const Bytes sound = voc_sound(0x9C, 0, bytes({0x90}));
    file.insert(file.end(), sound.begin(), sound.end());
    const VocFileDecode decoded = decode_voc_file(file);
    ASSERT_EQ(decoded.error, VocFileError::None);
    EXPECT_EQ(decoded.audio.samples, u8_samples({0x90}));
}

TEST(VocFileDecoder, ReportsFilesItCannotDecode) {
    Bytes bad_signature = voc_file({voc_sound(0x9C, 0, bytes({0x90}))});
    bad_signature[0] = std::byte{'X'};
    Bytes offset_too_small = voc_header(0x010A, 20);
    Bytes offset_past_end = voc_header(0x010A, 27);
    struct Case {
        const char *what;
        Bytes file;
        VocFileError error;
        std::size_t end_offset;
    };
    const std::vector<Case> cases = {
        {"shorter than a header",                 bytes({'C', 'r'}),                           VocFileError::NotVoc,     0     },
        {"no signature",                          bad_signature,                               VocFileError::NotVoc,     0     },
        {"data offset inside the header",         offset_too_small,                            VocFileError::DataOffset, 0     },
        {"data offset past the end",              offset_past_end,                             VocFileError::DataOffset, 0     },
        {"nothing but text",                      voc_file({voc_text("x"), voc_terminator()}), VocFileError::NoSound,    0     },
        {"an unsupported codec after some audio",
         voc_file({voc_sound(0x9C, 0, bytes({0x90})), voc_sound(0x9C, 7, bytes({0x90}))}),
         VocFileError::Stopped,                                                                                          26 + 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VocFileDecode decoded = decode_voc_file(c.file);
        EXPECT_EQ(decoded.error, c.error);
        if (c.error == VocFileError::Stopped) {
            EXPECT_EQ(decoded.end_offset, c.end_offset);
        }
    }
}

TEST(VocFileDecoder, StopsWhenRepeatsMakeItTooLong) {
    const Bytes file = voc_file(
        {voc_repeat(0xFFFE), voc_sound(0x9C, 0, Bytes(4000, std::byte{0x80})), voc_repeat_end()});
    EXPECT_EQ(decode_voc_file(file, 100000).error, VocFileError::TooLong);
}

TEST(VocFileDecoder, DecodesACutFileUpToTheCut) {
    const Bytes file = voc_file(
        {voc_block_claiming(1, 1000, concat({bytes({0x9C, 0}), Bytes(100, std::byte{0x90})}))});
    const VocFileDecode decoded = decode_voc_file(file);
    EXPECT_EQ(decoded.error, VocFileError::None);
    EXPECT_EQ(decoded.end, VocEnd::Truncated);
    // The last 5 ms (50 frames at 10 kHz) fade out.
    ASSERT_EQ(decoded.audio.samples.size(), 100u);
    EXPECT_EQ(decoded.audio.samples[49], u8_samples({0x90})[0]);
    EXPECT_EQ(decoded.audio.samples[99], 0);
}
