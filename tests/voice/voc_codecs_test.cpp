/*
 * Checks the sample decoders against fixed vectors, then the frame counts, the refusals, the
 * conversion to 8 bits and the ADPCM encoder. A helper runs one decoder over a list of blocks with
 * a small output buffer, taking frames until none come and carrying the decoder's state into the
 * next block. The vectors run at several buffer sizes, so the result must not depend on where a
 * call stops. The encoder is judged by decoding its output with the same helper.
 */
#include "voc_builder.h"
#include "voice/voc_codecs.h"
#include "voice/voc_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace voice;
using testing_support::Bytes;
using testing_support::hex;

namespace {

std::vector<std::int16_t> decode_in_pieces(VocCodec codec, std::uint8_t channels,
                                           const std::vector<Bytes> &blocks,
                                           std::size_t frames_per_call) {
    // One decoder serves the whole list, because a continuation depends on the ADPCM state and on
    // any part of a frame left by the block before.
    SampleDecoder decoder;
    EXPECT_TRUE(decoder.begin(codec, channels));
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(frames_per_call * channels);
    for (const Bytes &block : blocks) {
        std::span<const std::byte> rest(block);
        while (true) {
            const DecodeResult result = decoder.decode(rest, buffer);
            // A full buffer can stop the decoder inside a block, so the next call starts from the
            // first byte it has not used.
            rest = rest.subspan(result.bytes_used);
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(result.frames * channels));
            // No frames means that this block has no more to give. Bytes of an unfinished frame
            // must by now be inside the decoder, since the rest of the span is dropped here.
            if (result.frames == 0)
                break;
        }
    }
    return out;
}

std::vector<std::int16_t> s16(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

} // namespace

TEST(VocCodecs, DecodeTheReferenceVectorsWhateverThePieceSize) {
    using testing_support::u8_samples;
    struct Case {
        const char *what;
        VocCodec codec;
        std::uint8_t channels;
        std::vector<Bytes> blocks; // the first is a new block, the others continue it
        std::vector<std::int16_t> expected;
    };
    // In the first row 0x80 is the reference sample and code 7 is then added in growing steps, +7,
    // +15, +30, +60, which gives 87, 96, B4, F0. In the continuation row 0x40 is read as codes 4
    // and 0, not as a new reference, so 96 goes on to A8 and AA.
    const std::vector<Case> cases = {
        {"V1 4-bit",
         VocCodec::Adpcm4,
         1,                                                               {hex("80 77 77 00 88 FF 12 34")},
         u8_samples({0x80, 0x87, 0x96, 0xB4, 0xF0, 0xF4, 0xF6, 0xF5, 0xF5, 0xEE, 0xDF, 0xE5, 0xEF,
                     0xFD, 0xFF})                                                                                                              },
        {"V2 2.6-bit",
         VocCodec::Adpcm3,
         1,                                                               {hex("80 6D FF 00 92 49")},
         u8_samples({0x80, 0x83, 0x8A, 0x94, 0x86, 0x6A, 0x51, 0x56, 0x5A, 0x5C, 0x5B, 0x5B, 0x5B,
                     0x5D, 0x5F, 0x61})                                                                                                        },
        {"V3 2-bit, clipping at the top",
         VocCodec::Adpcm2,
         1,                                                               {hex("80 55 55 FF 00 AA")},
         u8_samples({0x80, 0x81, 0x84, 0x8A, 0x96, 0xAE, 0xDE, 0xFF, 0xFF, 0xCF, 0x9F,
                     0x6F, 0x3F, 0x4F, 0x57, 0x5B, 0x5D, 0x5C, 0x5C, 0x5C, 0x5C})                                                              },
        {"V4 reference other than 0x80",
         VocCodec::Adpcm4,
         1,                                                               {hex("40 77 77 00 88 FF 12 34")},
         u8_samples({0x40, 0x47, 0x56, 0x74, 0xB0, 0xB4, 0xB6, 0xB5, 0xB5, 0xAE, 0x9F, 0xA5, 0xAF,
                     0xBD, 0xCF})                                                                                                              },
        {"4-bit continuation keeps the state",
         VocCodec::Adpcm4,
         1,                                                               {hex("80 77"), hex("40 77")},
         u8_samples({0x80, 0x87, 0x96, 0xA8, 0xAA, 0xB9, 0xD7})                                                                                },
        {"V6 16-bit to 4-bit",
         VocCodec::AdpcmCt4,
         1,                                                               {hex("77 77 00 88 FF 12")},
         s16({958, 3246, 8728, 21870, 23811, 25521, 23616, 21900, 1087, -32768, -20225, -1668})                                                },
        {"V8 unsigned 8-bit",
         VocCodec::Unsigned8,
         1,                                                               {hex("80 90 A0 B0")},
         s16({0, 4096, 8192, 12288})                                                                                                           },
        {"V8 16-bit stereo",
         VocCodec::Signed16,
         2,                                                               {hex("E8 03 18 FC FF 7F 00 80")},
         s16({1000, -1000, 32767, -32768})                                                                                                     },
        {"16-bit stereo frame split over two blocks",
         VocCodec::Signed16,
         2,                                                               {hex("E8 03 18"), hex("FC FF 7F 00 80")},
         s16({1000, -1000, 32767, -32768})                                                                                                     },
        {"A-law",                                     VocCodec::ALaw,  1, {hex("D5 55 2A AA")},                     s16({8, -8, -32256, 32256})},
        {"mu-law",                                    VocCodec::MuLaw, 1, {hex("FF 7F 80 00")},                     s16({0, 0, 32124, -32124}) },
    };
    for (const Case &c : cases) {
        // ADPCM bytes hold two, three or four codes, so the small sizes end calls in the middle of
        // a byte, and the codes left over have to survive until the next call.
        for (std::size_t piece : {1u, 2u, 3u, 5u, 64u}) {
            SCOPED_TRACE(std::string(c.what) + ", frames per call " + std::to_string(piece));
            EXPECT_EQ(decode_in_pieces(c.codec, c.channels, c.blocks, piece), c.expected);
        }
    }
}

TEST(VocCodecs, FramesForCountsWhatTheBytesWillGive) {
    struct Case {
        VocCodec codec;
        std::uint8_t channels;
        std::size_t bytes;
        std::uint64_t frames;
    };
    // Creative ADPCM spends its first byte on the reference, which is itself a frame: 8 bytes of
    // 4-bit data give 1 + 7 * 2 = 15. AdpcmCt4 has no such byte, so 6 bytes give 12. Incomplete
    // frames do not count: 7 bytes of 16-bit stereo hold one frame of 4 bytes.
    const Case cases[] = {
        {VocCodec::Adpcm4,    1, 8, 15},
        {VocCodec::Adpcm3,    1, 6, 16},
        {VocCodec::Adpcm2,    1, 6, 21},
        {VocCodec::Adpcm4,    1, 0, 0 },
        {VocCodec::Signed16,  2, 7, 1 },
        {VocCodec::Unsigned8, 2, 5, 2 },
        {VocCodec::AdpcmCt4,  1, 6, 12},
        {VocCodec::AdpcmCt4,  2, 6, 6 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(codec_name(c.codec)) + " x" + std::to_string(c.channels));
        SampleDecoder decoder;
        ASSERT_TRUE(decoder.begin(c.codec, c.channels));
        EXPECT_EQ(decoder.frames_for(c.bytes), c.frames);
    }
}

TEST(VocCodecs, CreativeAdpcmIsMonoOnly) {
    SampleDecoder decoder;
    EXPECT_FALSE(decoder.begin(VocCodec::Adpcm4, 2));
    EXPECT_FALSE(decoder.begin(VocCodec::Unsigned8, 0));
    EXPECT_FALSE(decoder.begin(VocCodec::Unsigned8, 3));
    // The other 4-bit codec does take two channels, so the refusal belongs to the codec and not to
    // ADPCM as a whole.
    EXPECT_TRUE(decoder.begin(VocCodec::AdpcmCt4, 2));
}

TEST(VocCodecs, Unsigned8ConversionRoundsAndClamps) {
    EXPECT_EQ(s16_to_unsigned8(0), 0x80);
    EXPECT_EQ(s16_to_unsigned8(-32768), 0x00);
    EXPECT_EQ(s16_to_unsigned8(32767), 0xFF);
    // One 8-bit step is 256 wide, so 127 still rounds down to 0x80 and 128 is the first value to
    // round up. Near the top, 32767 would round to 256 and is held at 0xFF.
    EXPECT_EQ(s16_to_unsigned8(127), 0x80);
    EXPECT_EQ(s16_to_unsigned8(128), 0x81);
    for (int u = 0; u < 256; ++u)
        EXPECT_EQ(s16_to_unsigned8(unsigned8_to_s16(static_cast<std::uint8_t>(u))), u);
}

TEST(VocCodecs, AdpcmEncoderFollowsASineAndDecodesToTheSameLength) {
    std::vector<std::uint8_t> sine;
    // The wave stays between 38 and 218, clear of clipping, and moves by at most about 90 * 0.05 =
    // 4.5 a sample, which sets how far a coarse codec may lag.
    for (int i = 0; i < 1000; ++i)
        sine.push_back(static_cast<std::uint8_t>(std::lround(128 + 90 * std::sin(i * 0.05))));
    struct Case {
        VocCodec codec;
        int worst_error; // what each variant can follow at this slope
    };
    for (const Case c : {
             Case{VocCodec::Adpcm4, 2},
             Case{VocCodec::Adpcm3, 4},
             Case{VocCodec::Adpcm2, 8}
    }) {
        SCOPED_TRACE(std::string(codec_name(c.codec)));
        const Bytes encoded = encode_creative_adpcm(c.codec, sine);
        const auto per_byte = static_cast<std::size_t>(codes_per_byte(c.codec));
        // One reference byte, then the other 999 samples packed and rounded up to whole bytes: 501
        // bytes at two codes a byte, 334 at three, 251 at four.
        EXPECT_EQ(encoded.size(), 1 + (sine.size() - 1 + per_byte - 1) / per_byte);
        const std::vector<std::int16_t> decoded = decode_in_pieces(c.codec, 1, {encoded}, 64);
        // Unused codes in the last byte decode to extra samples: 501 bytes give 1 + 500 * 2 =
        // 1001. Hence at least the input's length, and the loop below compares just the original
        // 1000.
        ASSERT_GE(decoded.size(), sine.size());
        int worst = 0;
        for (std::size_t i = 0; i < sine.size(); ++i)
            worst = std::max(worst, std::abs(s16_to_unsigned8(decoded[i]) - sine[i]));
        EXPECT_LE(worst, c.worst_error);
    }
}
