/*
 * Checks the lowest layer of VOC reading: the file header, the framing of blocks, the fixed fields
 * at the front of block bodies, and the arithmetic between time constants and rates. Builders make
 * the input bytes, and the parsers' answers are compared with hand-worked values. Framing is
 * driven as a player would drive it, from one block's next offset to the following block, until no
 * block comes back. Input too short for its fixed fields must give an empty result.
 */
#include "voc_builder.h"
#include "voice/voc_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace voice;
using namespace testing_support;

TEST(VocBlocks, HeaderFieldsAndCheckValue) {
    // The check word is the complement of the version plus 0x1234, kept to 16 bits. For 0x010A
    // that is 0xFEF5 + 0x1234 = 0x11129, stored as 29 11; for 0x0114 it is 0x111F.
    const Bytes v110 = voc_header(0x010A);
    EXPECT_EQ(v110, hex("437265617469766520566F6963652046696C651A1A000A012911"));
    const Bytes v120 = voc_header(0x0114);
    EXPECT_EQ(v120, hex("437265617469766520566F6963652046696C651A1A0014011F11"));
    const auto header = parse_header(v120);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->signature_ok);
    EXPECT_TRUE(header->eof_byte_ok);
    EXPECT_EQ(header->data_offset, 26);
    EXPECT_EQ(header->version, VocVersion120);
    EXPECT_TRUE(header->check_ok());
    EXPECT_TRUE(header->version_known());

    Bytes odd = voc_header(0x0100);
    // Byte 24 is the low half of the check word, so the stored value becomes 0x1100 while version
    // 0x0100 calls for 0x1133. The header still parses; the damage shows in check_ok().
    odd[24] = std::byte{0};
    const auto damaged = parse_header(odd);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->check_ok());
    EXPECT_FALSE(damaged->version_known());
    EXPECT_EQ(check_value_for(0x0100), 0x1133);

    // A wrong signature is reported through a flag, not by failing to parse. A header one byte
    // short of its 26 does fail.
    odd[0] = std::byte{'c'};
    EXPECT_FALSE(parse_header(odd)->signature_ok);
    EXPECT_FALSE(parse_header(std::span(v110).first(25)));
}

TEST(VocBlocks, FramingFindsEveryBlockAndClampsToTheData) {
    struct Case {
        const char *what;
        Bytes data;
        std::vector<std::uint8_t> types;     // of the blocks framed, in order
        std::vector<std::size_t> body_sizes; // of each
        bool last_truncated;
    };
    // A marker's body is its two-byte value. The block that claims 100 bytes but has 3 is framed
    // with those 3 and marked truncated. In the last row the header itself stops after 3 of its 4
    // bytes, so the type is still known but the body is empty.
    const Case cases[] = {
        {"terminator ends the blocks",
         voc_data({voc_marker(1), voc_terminator(), voc_marker(2)}),
         {4},
         {2},
         false                                                                                                                                               },
        {"end of data ends them too",
         voc_data({voc_marker(1), voc_marker(2)}),
         {4, 4},
         {2, 2},
         false                                                                                                                                               },
        {"zero-length blocks are framed and passed",
         voc_data({voc_repeat_end(), voc_block(0x42, {}), voc_marker(3)}),
         {7, 0x42, 4},
         {0, 0, 2},
         false                                                                                                                                               },
        {"unknown type skipped by its length",
         voc_data({voc_block(0xC8, bytes({1, 2, 3, 0})), voc_marker(3)}),
         {0xC8, 4},
         {4, 2},
         false                                                                                                                                               },
        {"length past the end is clamped",
         voc_block_claiming(1,                                             100, bytes({0x9C, 0, 0x80})),
         {1},
         {3},
         true},
        {"block header cut off",                                       bytes({4, 2, 0}),                                                           {4},                                         {0},          true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> types;
        std::vector<std::size_t> sizes;
        bool truncated = false;
        std::size_t offset = 0;
        while (const auto block = frame_block(c.data, offset)) {
            // Progress is what ends this loop: a block of length 0 must still move the offset past
            // its own header, or the same block would be framed for ever.
            ASSERT_GT(block->next_offset, offset);
            ASSERT_LE(block->next_offset, c.data.size());
            types.push_back(block->type);
            sizes.push_back(block->body.size());
            // Overwritten on each pass, so what is left after the loop belongs to the last block
            // framed.
            truncated = block->truncated;
            offset = block->next_offset;
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(sizes, c.body_sizes);
        EXPECT_EQ(truncated, c.last_truncated);
    }
}

TEST(VocBlocks, FixedFieldsNeedTheirBytes) {
    EXPECT_FALSE(sound_data_fields(bytes({0x9C})));
    EXPECT_TRUE(sound_data_fields(bytes({0x9C, 0})));
    EXPECT_FALSE(silence_fields(bytes({4, 0})));
    EXPECT_FALSE(u16_field(bytes({4})));
    EXPECT_FALSE(extended_fields(bytes({0x53, 0xE9, 0})));
    EXPECT_FALSE(sound_data_new_fields(Bytes(11)));
    // Little-endian fields: rate 0x0000AC44 = 44100, 16 bits, 2 channels, format 4, four bytes
    // passed over, then the two sample bytes. The fields take 12 bytes, which is why 11 are
    // refused above.
    const auto fields = sound_data_new_fields(hex("44AC0000 10 02 0400 00000000 E803"));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->rate_hz, 44100u);
    EXPECT_EQ(fields->bits, 16);
    EXPECT_EQ(fields->channels, 2);
    EXPECT_EQ(fields->format, 4);
    EXPECT_EQ(fields->samples.size(), 2u);
    EXPECT_EQ(text_field(bytes({'h', 'i', 0, 'x'})), "hi");
    EXPECT_EQ(text_field(bytes({'h', 'i'})), "hi");
}

TEST(VocBlocks, RatesFromAndToTimeConstants) {
    // The rate is 1000000 / (256 - constant): 0x9C is 156, which leaves 100 and gives 10000 Hz.
    // The extended form is 256000000 / (65536 - constant) shared among the channels: 0xE953 leaves
    // 5805, or 44099.9 Hz, and half of that for stereo.
    EXPECT_DOUBLE_EQ(rate_from_time_constant(0x9C), 10000.0);
    EXPECT_DOUBLE_EQ(rate_from_time_constant(0x00), 3906.25);
    EXPECT_DOUBLE_EQ(rate_from_time_constant(0xFF), 1000000.0);
    EXPECT_NEAR(rate_from_time_constant(0xA5), 10989.01, 0.01);
    EXPECT_NEAR(rate_from_extended(0xE953, 2), 22049.96, 0.01);
    EXPECT_NEAR(rate_from_extended(0xE954, 1), 44107.5, 0.1);

    struct Case {
        double rate_hz;
        std::uint8_t time_constant;
    };
    // The divisor is rounded to the nearest whole number: 11025 Hz gives 90.7, so 91, and 256 - 91
    // = 0xA5. Rates outside what one byte can express are held at its ends, as 1000 Hz and 5 MHz
    // show.
    for (const Case c : {
             Case{8000,  0x83},
             Case{10000, 0x9C},
             Case{11025, 0xA5},
             Case{22050, 0xD3},
             Case{44100, 0xE9},
             Case{1000,  0x00},
             Case{5e6,   0xFF}
    }) {
        SCOPED_TRACE(c.rate_hz);
        EXPECT_EQ(time_constant_for_rate(c.rate_hz), c.time_constant);
    }
    // The extended constant counts samples of both channels, so 22050 Hz stereo and 44100 Hz mono
    // share one value.
    EXPECT_EQ(extended_time_constant_for_rate(22050, 2), 0xE953);
    EXPECT_EQ(extended_time_constant_for_rate(44100, 1), 0xE953);
}

TEST(VocBlocks, RepeatCountPlaysOnceMore) {
    EXPECT_EQ(plays_for_repeat_count(0), 1u);
    EXPECT_EQ(plays_for_repeat_count(2), 3u);
    // 0xFFFE is the largest finite count; 0xFFFF marks an endless repeat.
    EXPECT_EQ(plays_for_repeat_count(0xFFFE), 0xFFFFu);
}
