/*
 * Encodes synthetic sine audio as VOC and checks it from two sides: the block types and lengths
 * framed from the bytes, and the sound VocPlayer gives back, compared with the input. One table
 * runs codecs and rates through encode_voc; further tests cover the downmix, refusals, long data
 * and the block order of VocWriter. The helpers skip the file header themselves, so they must be
 * given the whole file.
 */
#include "audio_files/voc_writer.h"
#include "voc_builder.h"
#include "voice/voc_player.h"
#include "voice/voc_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace voice;
using testing_support::Bytes;

namespace {

// Samples are interleaved, and a phase shift of one radian per channel makes swapped channels
// show. In stereo, i = 5 is frame 2 of the second channel: 20000 * sin(1.1) = 17824.
PcmAudio sine_audio(std::uint32_t rate_hz, std::uint8_t channels, std::size_t frames) {
    PcmAudio audio{rate_hz, channels, {}};
    for (std::size_t i = 0; i < frames * channels; ++i)
        audio.samples.push_back(static_cast<std::int16_t>(
            std::lround(20000 * std::sin(static_cast<double>(i / channels) * 0.05 +
                                         static_cast<double>(i % channels)))));
    return audio;
}

// frame_block gives nothing at the terminator, which ends the walk, so the terminator is missing
// from the list.
std::vector<std::uint8_t> block_types(std::span<const std::byte> file) {
    std::vector<std::uint8_t> types;
    const auto data = file.subspan(VocFileHeaderBytes);
    std::size_t offset = 0;
    while (const auto block = frame_block(data, offset)) {
        types.push_back(block->type);
        offset = block->next_offset;
    }
    return types;
}

std::vector<testing_support::PlayedRun> play_file(const std::vector<std::byte> &file) {
    VocPlayer player;
    player.start(std::span(file).subspan(VocFileHeaderBytes));
    auto runs = testing_support::play_runs(player, 500);
    // Non-fatal, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(player.end_reason(), VocEnd::Terminator);
    return runs;
}

} // namespace

// A time constant stores whole microseconds per sample: 8000 Hz is exactly 125, but 11025 Hz is
// 90.7, stored as 91, which plays at 1000000 / 91 = 10989 Hz. For stereo type 8, 22050 Hz gives
// 256000000 / 44100 = 5804.99, close enough to 5805, while 44100 Hz gives 2902.49 and goes to type
// 9, which holds the rate itself.
TEST(VocWriter, EncodesEachCodecInTheBlocksTheCardPlaysAndKeepsTheRate) {
    struct Case {
        const char *what;
        PcmAudio audio;
        VocCodec codec;
        // Has no effect on 16-bit audio: the stereo case sets it and still expects type 9.
        bool time_constant_blocks;
        std::uint16_t version;
        std::vector<std::uint8_t> blocks;
        FrameFormat played;
        // An 8-bit step is 256 of these, so rounding to the nearest costs at most 128, while
        // 16-bit data must come back exact.
        int worst_error; // against the input, in 16-bit steps
    };
    const std::vector<Case> cases = {
        {"u8 mono at a rate a time constant gives",
         sine_audio(8000,  1, 300),
         VocCodec::Unsigned8,
         false, VocVersion110,
         {1},
         {8000, 1},
         128     },
        {"u8 mono at a rate a time constant rounds",
         sine_audio(11025, 1, 300),
         VocCodec::Unsigned8,
         false, VocVersion120,
         {9},
         {11025, 1},
         128     },
        {"u8 mono in time-constant blocks",
         sine_audio(11025, 1, 300),
         VocCodec::Unsigned8,
         true,  VocVersion110,
         {1},
         {10989, 1},
         128     },
        {"u8 stereo, which type 8 gives to 0.04 Hz",
         sine_audio(22050, 2, 300),
         VocCodec::Unsigned8,
         false, VocVersion120,
         {8, 1},
         {22050, 2},
         128     },
        {"u8 stereo at a rate type 8 rounds",
         sine_audio(44100, 2, 300),
         VocCodec::Unsigned8,
         false, VocVersion120,
         {9},
         {44100, 2},
         128     },
        {"s16 mono",
         sine_audio(44100, 1, 300),
         VocCodec::Signed16,
         false, VocVersion120,
         {9},
         {44100, 1},
         0       },
        {"s16 stereo",
         sine_audio(8000,  2, 300),
         VocCodec::Signed16,
         true,  VocVersion120,
         {9},
         {8000, 2},
         0       },
        {"4-bit ADPCM at a rate a time constant rounds",
         sine_audio(11025, 1, 300),
         VocCodec::Adpcm4,
         false, VocVersion120,
         {9},
         {11025, 1},
         5 * 256 },
        {"4-bit ADPCM in time-constant blocks",
         sine_audio(11025, 1, 300),
         VocCodec::Adpcm4,
         true,  VocVersion110,
         {1},
         {10989, 1},
         5 * 256 },
        {"2.6-bit ADPCM",
         sine_audio(11025, 1, 300),
         VocCodec::Adpcm3,
         true,  VocVersion110,
         {1},
         {10989, 1},
         8 * 256 },
        {"2.6-bit ADPCM in type 9",
         sine_audio(11025, 1, 300),
         VocCodec::Adpcm3,
         false, VocVersion120,
         {9},
         {11025, 1},
         8 * 256 },
        {"2-bit ADPCM",
         sine_audio(10000, 1, 301),
         VocCodec::Adpcm2,
         false, VocVersion110,
         {1},
         {10000, 1},
         16 * 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VocWriteResult written = encode_voc(c.audio, c.codec, c.time_constant_blocks);
        ASSERT_EQ(written.error, VocWriteError::None);
        const auto header = parse_header(written.file);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->signature_ok);
        EXPECT_TRUE(header->check_ok());
        EXPECT_EQ(header->version, c.version);
        EXPECT_EQ(block_types(written.file), c.blocks);
        const auto runs = play_file(written.file);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].format, c.played);
        // ADPCM packs several samples into a byte, so playback may run past the input; fewer
        // samples would put the index below out of range.
        ASSERT_GE(runs[0].samples.size(), c.audio.samples.size());
        int worst = 0;
        for (std::size_t i = 0; i < c.audio.samples.size(); ++i)
            worst = std::max(worst, std::abs(runs[0].samples[i] - c.audio.samples[i]));
        EXPECT_LE(worst, c.worst_error);
    }
}

// Stereo is accepted for ADPCM and reported through downmixed. The parentheses round FrameFormat
// keep the macro from splitting at the comma in the braces.
TEST(VocWriter, AdpcmOfStereoIsMixedToMono) {
    const VocWriteResult written = encode_voc(sine_audio(11025, 2, 100), VocCodec::Adpcm4);
    ASSERT_EQ(written.error, VocWriteError::None);
    EXPECT_TRUE(written.downmixed);
    EXPECT_EQ(play_file(written.file)[0].format, (FrameFormat{11025, 1}));
}

// The rate reported is the one after rounding: 1000000 / 91 = 10989.01 and 256000000 / 5805 / 2 =
// 22049.96.
TEST(VocWriter, ReportsTheRateTheBlocksGive) {
    EXPECT_EQ(encode_voc(sine_audio(11025, 1, 10), VocCodec::Unsigned8).rate_hz, 11025);
    EXPECT_NEAR(encode_voc(sine_audio(11025, 1, 10), VocCodec::Unsigned8, true).rate_hz, 10989.01,
                0.01);
    EXPECT_NEAR(encode_voc(sine_audio(22050, 2, 10), VocCodec::Unsigned8).rate_hz, 22049.96, 0.01);
    EXPECT_EQ(encode_voc(sine_audio(22050, 2, 10), VocCodec::Signed16).rate_hz, 22050);
}

// A time constant is one byte and reaches 256 microseconds, about 3906 Hz, so 2000 Hz does not
// fit. The 16-bit field of type 8 reaches 65536, or 1953 Hz in stereo; 1500 Hz would need 85333.
TEST(VocWriter, RefusesWhatItCannotWrite) {
    struct Case {
        const char *what;
        PcmAudio audio;
        VocCodec codec;
        bool time_constant_blocks;
        VocWriteError error;
    };
    const std::vector<Case> cases = {
        {"three channels",                  sine_audio(8000,    3, 10), VocCodec::Unsigned8, false,
         VocWriteError::Channels                                                                                        },
        {"A-law",                           sine_audio(8000,    1, 10), VocCodec::ALaw,      false, VocWriteError::Codec},
        {"a rate below any block's",        sine_audio(500,     1, 10), VocCodec::Unsigned8, false,
         VocWriteError::Rate                                                                                            },
        {"a rate below any time constant",  sine_audio(2000,    1, 10), VocCodec::Unsigned8, true,
         VocWriteError::Rate                                                                                            },
        {"a rate above any block's",        sine_audio(2000000, 1, 10), VocCodec::Adpcm4,    false,
         VocWriteError::Rate                                                                                            },
        {"stereo below the type 8 range",   sine_audio(1500,    2, 10), VocCodec::Unsigned8, true,
         VocWriteError::Rate                                                                                            },
        {"16-bit below the playable range", sine_audio(500,     1, 10), VocCodec::Signed16,  false,
         VocWriteError::Rate                                                                                            },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VocWriteResult written = encode_voc(c.audio, c.codec, c.time_constant_blocks);
        EXPECT_EQ(written.error, c.error);
        EXPECT_TRUE(written.file.empty());
    }
}

TEST(VocWriter, DataLongerThanABlockGoesOnInContinuations) {
    // One frame more than a type 9 holds, in 16-bit stereo: the first block keeps whole
    // frames, the rest follows in a type 2.
    const std::size_t first_frames = (VocMaxBodyBytes - 12) / 4;
    // 12 bytes of type 9 fields precede the samples, and a 16-bit stereo frame takes 4. The
    // integer division drops a tail too short for a frame, so left and right are not split between
    // blocks.
    PcmAudio audio{8000, 2, std::vector<std::int16_t>((first_frames + 1) * 2, 7)};
    const VocWriteResult written = encode_voc(audio, VocCodec::Signed16);
    ASSERT_EQ(written.error, VocWriteError::None);
    const auto data = std::span(written.file).subspan(VocFileHeaderBytes);
    const auto first = frame_block(data, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 9);
    EXPECT_EQ(first->declared_length, 12 + first_frames * 4);
    const auto second = frame_block(data, first->next_offset);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, 2);
    // Just the one frame left over: a continuation has no format fields of its own.
    EXPECT_EQ(second->declared_length, 4u);
    EXPECT_FALSE(frame_block(data, second->next_offset)); // the terminator
}

TEST(VocWriter, LaysOutRepeatsMarkersTextAndSilence) {
    VocWriter writer;
    writer.text("hi");
    writer.repeat(2);
    writer.marker(5);
    ASSERT_EQ(writer.sound(sine_audio(10000, 1, 2), VocCodec::Unsigned8).error,
              VocWriteError::None);
    // A silence block counts at most 65536 samples, so 70000 takes two. 0x9C is 156, and 256 - 156
    // = 100 microseconds is the sound's 10000 Hz, which lets both play as one run.
    writer.silence(70000, 0x9C); // longer than one silence block holds
    writer.repeat_end();
    const std::vector<std::byte> file = writer.finish();
    EXPECT_EQ(parse_header(file)->version, VocVersion110);
    EXPECT_EQ(block_types(file), (std::vector<std::uint8_t>{5, 6, 4, 1, 3, 3, 7}));
    const auto runs = play_file(file);
    ASSERT_EQ(runs.size(), 1u);
    // repeat(2) asks for two further passes, so the body is heard three times: 210006 samples.
    EXPECT_EQ(runs[0].samples.size(), 3u * (2 + 70000));
}
