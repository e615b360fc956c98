// Voice files written as the audio arrives: pieces of any size give the bytes the whole sound
// gives, and no block holds more than its bound.
#include "audio_files/adpcm_encoder.h"
#include "audio_files/voc_stream_writer.h"
#include "audio_files/voc_writer.h"
#include "voice/voc_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace voice;

namespace {

// The peak of 20000 stays inside 16 bits, and one period is about 170 samples. Read as stereo,
// neighbouring samples go to different channels, so the two channels are not alike and a swap
// would show.
std::vector<std::int16_t> sine(std::size_t samples) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < samples; ++i)
        out.push_back(static_cast<std::int16_t>(
            std::lround(20000 * std::sin(static_cast<double>(i) * 0.037))));
    return out;
}

// Pushes the samples in pieces that cycle through these sizes (in frames).
void push_in_pieces(VocSoundWriter &writer, const std::vector<std::int16_t> &samples,
                    std::size_t channels) {
    // The sizes are multiplied by the channel count, so a push never splits a frame. One cycle is
    // 66549 frames; a sound of 100001 frames goes into a second cycle, where the large piece is
    // clipped to the 32441 that remain.
    const std::size_t sizes[] = {1, 7, 1000, 3, 65536, 2};
    std::size_t at = 0;
    for (std::size_t i = 0; at < samples.size(); ++i) {
        const std::size_t take =
            std::min(sizes[i % std::size(sizes)] * channels, samples.size() - at);
        // A failed ASSERT leaves only this helper: the calling test goes on to end the writer and
        // compare.
        ASSERT_TRUE(writer.push(std::span(samples).subspan(at, take)));
        at += take;
    }
}

TEST(AdpcmEncoder, PiecesGiveTheBytesOfTheWholeSound) {
    std::vector<std::uint8_t> samples;
    for (const std::int16_t s : sine(10001))
        samples.push_back(s16_to_unsigned8(s));
    for (const VocCodec codec : {VocCodec::Adpcm4, VocCodec::Adpcm3, VocCodec::Adpcm2}) {
        SCOPED_TRACE(codec_name(codec));
        // Several samples share one byte in these codecs, two of them in the 4-bit one, so a piece
        // of 1 or 5 samples can stop inside a byte. The encoder has to carry the unfinished byte,
        // along with its predictor state, into the next push.
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
            SCOPED_TRACE(piece);
            AdpcmEncoder encoder(codec);
            std::vector<std::byte> out;
            for (std::size_t at = 0; at < samples.size(); at += piece)
                encoder.push(std::span(samples).subspan(at, std::min(piece, samples.size() - at)),
                             out);
            // finish writes what is still held back from an incomplete last byte; without it the
            // tail could be missing.
            encoder.finish(out);
            EXPECT_EQ(out, encode_creative_adpcm(codec, samples));
        }
    }
}

TEST(VocSoundWriter, PiecesAndSmallBlocksGiveTheSameSoundInBoundedBlocks) {
    struct Case {
        const char *what;
        VocCodec codec;
        std::uint8_t channels;
        std::uint32_t rate_hz;
    };
    const Case cases[] = {
        {"s16 stereo",          VocCodec::Signed16,  2, 44100},
        {"u8 stereo in type 9", VocCodec::Unsigned8, 2, 44100},
        {"u8 mono in type 1",   VocCodec::Unsigned8, 1, 8000 },
        {"ADPCM from stereo",   VocCodec::Adpcm4,    2, 11025},
    };
    constexpr std::size_t BlockBytes = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int16_t> samples = sine(100001 * c.channels);
        std::vector<std::byte> streamed;
        // The sink is given a view of the bytes, so it copies them. The writer may only be used in
        // the order begin, push, end.
        VocSoundWriter writer(
            [&](std::span<const std::byte> bytes) {
                streamed.insert(streamed.end(), bytes.begin(), bytes.end());
                return true;
            },
            BlockBytes);
        ASSERT_EQ(writer.begin({c.codec, c.rate_hz, c.channels, false}).error, VocWriteError::None);
        push_in_pieces(writer, samples, c.channels);
        ASSERT_TRUE(writer.end());

        // The same sound in the largest blocks, from one piece.
        VocWriter whole;
        whole.sound({c.rate_hz, c.channels, samples}, c.codec);
        const std::vector<std::byte> reference = whole.finish();
        std::vector<std::byte> data_of_reference, data_streamed;
        // Strips the framing, so that two files cut into different blocks can be compared by their
        // sound data alone, and checks each body against the bound on the way. It stops at a
        // terminator or when no further block can be framed.
        const auto data_of = [](std::span<const std::byte> blocks, std::vector<std::byte> &data,
                                std::size_t bound) {
            std::size_t offset = 0;
            bool first = true;
            while (const auto block = frame_block(blocks, offset)) {
                if (block->type == 0)
                    break;
                EXPECT_LE(block->body_bytes, bound);
                // Only the block that opens the sound carries format fields: 12 bytes in type 9, 2
                // in type 1. The blocks that continue it are data from their first byte, so
                // stripping them too would lose samples.
                const std::size_t fields = !first ? 0 : block->type == 9 ? 12 : 2;
                // An extended block, type 8, holds format and no samples. Passing over it leaves
                // first set, so the sound block behind it still has its fields removed.
                if (block->type != 8) {
                    const auto body = blocks.subspan(block->body_offset, block->body_bytes);
                    data.insert(data.end(), body.begin() + static_cast<std::ptrdiff_t>(fields),
                                body.end());
                    first = false;
                }
                offset = block->next_offset;
            }
        };
        // The finished file begins with the file header, which must be skipped to reach the first
        // block; the streamed bytes begin with a block.
        data_of(std::span(reference).subspan(VocFileHeaderBytes), data_of_reference,
                VocMaxBodyBytes);
        data_of(streamed, data_streamed, BlockBytes);
        EXPECT_EQ(data_streamed, data_of_reference);
        // Keeps the comparison from passing on empty or tiny data: over 10000 bytes cannot fit in
        // fewer than eleven blocks of 1000.
        EXPECT_GT(data_streamed.size(), 10 * BlockBytes);
    }
}

TEST(VocSoundWriter, ASinkThatRefusesStopsTheWriter) {
    int calls = 0;
    VocSoundWriter writer(
        [&](std::span<const std::byte>) {
            ++calls;
            return false;
        },
        100);
    // begin succeeds even with a sink that refuses everything; the refusal is reported by push.
    ASSERT_EQ(writer.begin({VocCodec::Signed16, 8000, 1, false}).error, VocWriteError::None);
    EXPECT_FALSE(writer.push(sine(1000)));
    EXPECT_FALSE(writer.push(sine(1000)));
    EXPECT_FALSE(writer.end());
    // The first push has 2000 bytes for blocks of at most 100, so it would need many calls. One
    // call in total means that the refusal stopped that push at once and that the later push and
    // end failed without trying the sink again.
    EXPECT_EQ(calls, 1);
}

} // namespace
