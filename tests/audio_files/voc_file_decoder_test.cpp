/*
 * Checks the path from the bytes of a voice file to 16-bit samples: the linear resampler alone
 * first, then the whole decoder. Files are put together in memory from block builders, decoded
 * either into one buffer or piece by piece through a sink, and compared with exact samples. The
 * first sound fixes the output's rate and channel count, and what follows is converted to it.
 * Besides the samples, the tests hold the decoder to the reason it ended, the offset of the block
 * that ended it and its limits on length.
 */
#include "audio_files/linear_resampler.h"
#include "audio_files/voc_file_decoder.h"
#include "voc_builder.h"
#include "voice/voc_render.h"

#include <gtest/gtest.h>

#include <string>

using namespace voice;
using namespace testing_support;

namespace {

// Feeds the input in pieces of piece_frames whole frames, with the last piece clipped to what is
// left, then calls finish for the output that still waits on a following frame. piece_frames must
// be above 0, or the loop would not advance.
std::vector<std::int16_t> resample(std::uint32_t in_hz, std::uint32_t out_hz, std::uint8_t channels,
                                   const std::vector<std::int16_t> &in, std::size_t piece_frames) {
    // One resampler serves every piece, since its position and last frame must carry over from
    // push to push.
    LinearResampler resampler(in_hz, out_hz, channels);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < in.size(); at += piece_frames * channels)
        resampler.push(std::span(in).subspan(at, std::min(piece_frames * channels, in.size() - at)),
                       out);
    resampler.finish(out);
    return out;
}

// Keeps the decoder's report beside the audio it filled, so a test can check samples and the
// reason for ending from one call.
struct Decoded {
    VocFileDecode result;
    PcmAudio audio;
};

// The default limit is 1,073,741,823 frames, far above what these files hold, so only a test that
// passes its own limit meets it.
Decoded decode(const Bytes &file, std::uint64_t max_frames = 0x7FFFFFFF / 2) {
    Decoded decoded;
    decoded.result = decode_voc_file(file, decoded.audio, max_frames);
    return decoded;
}

// Sample i is i * step, so ramp(4, 10) is 0, 10, 20, 30. The last product must fit in 16 bits, or
// the cast would change it.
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
    // Output frame n lies at input position n * in_hz / out_hz. Doubling 0, 10, 20, 30 puts the
    // last frame at 3.5, where no later frame exists, so 30 is held. In the thirds case, position
    // 0.75 between 0 and 3 gives 2.25, rounded to 2, and 1.5 gives 4.5, rounded to 5.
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
        // Pieces are counted in frames. Size 1 puts each pair of neighbours in different pushes, 3
        // leaves a shorter tail for 8 frames, and 100 hands over everything at once.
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
        // The format expected of the whole output, set by the first sound and not by a silence
        // before it.
        FrameFormat format;
        std::vector<std::int16_t> expected;
        bool resampled;
    };
    // A type 1 rate byte b means 1000000 / (256 - b) Hz: 0x9C is 156, giving 10000, and 0xCE is
    // 206, giving 20000. The extended block's 0xCE00 means 256000000 / (65536 - 52736) = 20000,
    // shared by two channels, so 10000 each. Counts are stored one short: a repeat of 2 plays
    // three passes, and a silence of 1 lasts two frames, which become one when 20 kHz is halved.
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
        const Decoded decoded = decode(c.file);
        ASSERT_EQ(decoded.result.error, VocFileError::None);
        EXPECT_EQ(decoded.audio.sample_rate_hz, c.format.sample_rate_hz);
        EXPECT_EQ(decoded.audio.channels, c.format.channels);
        EXPECT_EQ(decoded.audio.samples, c.expected);
        // The flag covers a change of channels as well as of rate: the mono and stereo cases stay
        // at 10 kHz throughout and still set it.
        EXPECT_EQ(decoded.result.resampled, c.resampled);
    }
}

TEST(VocFileDecoder, PlaysFromByte26AsTheBoardDoesWhateverTheHeaderSays) {
    // The header claims that the blocks begin at byte 30, but the sound is appended right behind
    // the 26 header bytes. A decoder that believed the claim would land on the sound's rate byte,
    // 0x9C, and take it for a block type.
    Bytes file = voc_header(0x010A, 30);
    file[0] = std::byte{'X'}; // nor does the board check the signature
    const Bytes sound = voc_sound(0x9C, 0, bytes({0x90}));
    file.insert(file.end(), sound.begin(), sound.end());
    const Decoded decoded = decode(file);
    ASSERT_EQ(decoded.result.error, VocFileError::None);
    EXPECT_EQ(decoded.audio.samples, u8_samples({0x90}));
    // The header is still parsed and handed back, so a caller can report the wrong signature
    // although the sound played.
    ASSERT_TRUE(decoded.result.header.has_value());
    EXPECT_FALSE(decoded.result.header->signature_ok);
}

TEST(VocFileDecoder, DecodesWhatThereIsAndSaysWhyItEnded) {
    struct Case {
        const char *what;
        Bytes file;
        VocFileError error;
        std::vector<std::int16_t> expected;
        VocEnd end;
        // Where the block that stopped decoding starts, not where it ends.
        std::size_t end_offset;
    };
    // The offsets add up block by block from 26. A text block of "x" takes 4 head bytes, the
    // letter and a zero, so the terminator is at 26 + 6. A sound of one sample takes 4 + 2 + 1,
    // and a silence 4 + 3, hence 26 + 7. NoSound is the error only when no sample came out: audio
    // or even silence before an unsupported block leaves the error at None, and the end tells why
    // it stopped.
    const std::vector<Case> cases = {
        {"shorter than a header",
         bytes({'C', 'r'}),
         VocFileError::NoSound,
         {},
         VocEnd::EndOfData,
         26                                                                    },
        {"nothing but text",
         voc_file({voc_text("x"), voc_terminator()}),
         VocFileError::NoSound,
         {},
         VocEnd::Terminator,
         26 + 6                                                                },
        {"an unsupported codec after some audio",
         voc_file({voc_sound(0x9C, 0, bytes({0x90})), voc_sound(0x9C, 7, bytes({0x90}))}),
         VocFileError::None,    u8_samples({0x90}), VocEnd::Unsupported, 26 + 7},
        {"a block of 0 channels",
         voc_file({voc_sound_new(8000, 8, 0, 0, bytes({0x90}))}),
         VocFileError::NoSound,
         {},
         VocEnd::Unsupported,
         26                                                                    },
        {"a block at 0 Hz",
         voc_file({voc_sound_new(0, 16, 1, 4, bytes({1, 2}))}),
         VocFileError::NoSound,
         {},
         VocEnd::Unsupported,
         26                                                                    },
        {"silence before a block of 0 channels",
         voc_file({voc_silence(1, 0x9C), voc_sound_new(8000, 8, 0, 0, bytes({0x90}))}),
         VocFileError::None,
         {0, 0},
         VocEnd::Unsupported,
         26 + 7                                                                },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decode(c.file);
        EXPECT_EQ(decoded.result.error, c.error);
        EXPECT_EQ(decoded.audio.samples, c.expected);
        EXPECT_EQ(decoded.result.end, c.end);
        EXPECT_EQ(decoded.result.end_offset, c.end_offset);
    }
}

TEST(VocFileDecoder, StopsWhenRepeatsMakeItTooLong) {
    // The highest counted repeat: 0xFFFE means 65535 passes, since 0xFFFF is the endless mark. At
    // 4000 samples a pass that is 262,140,000 frames from a file of about 4 KB, so the limit has
    // to apply to the output and not to the file's size.
    const Bytes file = voc_file(
        {voc_repeat(0xFFFE), voc_sound(0x9C, 0, Bytes(4000, std::byte{0x80})), voc_repeat_end()});
    EXPECT_EQ(decode(file, 100000).result.error, VocFileError::TooLong);
}

TEST(VocFileDecoder, StreamsInPiecesAndStopsWhenTheSinkRefuses) {
    const Bytes file = voc_file(
        {voc_repeat(0xFFFE), voc_sound(0x9C, 0, Bytes(4000, std::byte{0x80})), voc_repeat_end()});
    std::size_t pieces = 0;
    std::size_t largest = 0;
    // The limit of 2 to the 40th frames lies far above the 262,140,000 this file would play, so
    // TooLong cannot come first and only the sink's refusal ends the decode.
    const VocFileDecode result = decode_voc_file(
        file, [](FrameFormat) {},
        [&](std::span<const std::int16_t> samples) {
            largest = std::max(largest, samples.size());
            // Accepts 49 pieces and refuses the 50th. A count of exactly 50 afterwards shows that
            // the sink was not called again once it had refused.
            return ++pieces < 50;
        },
        std::uint64_t{1} << 40);
    EXPECT_EQ(result.error, VocFileError::Sink);
    EXPECT_EQ(pieces, 50u);
    EXPECT_LE(largest, 16384u * 2);
}

TEST(VocFileDecoder, DecodesACutFileUpToTheCut) {
    // The block claims 1000 body bytes and has 102: the rate and codec bytes and 100 samples. The
    // samples present are played, so the output has 100 and not 998.
    const Bytes file = voc_file(
        {voc_block_claiming(1, 1000, concat({bytes({0x9C, 0}), Bytes(100, std::byte{0x90})}))});
    const Decoded decoded = decode(file);
    EXPECT_EQ(decoded.result.error, VocFileError::None);
    EXPECT_EQ(decoded.result.end, VocEnd::Truncated);
    // The last 5 ms (50 frames at 10 kHz) fade out.
    ASSERT_EQ(decoded.audio.samples.size(), 100u);
    // Sample 49 is the last one before the fade and keeps its full value; sample 99 ends the fade
    // at zero.
    EXPECT_EQ(decoded.audio.samples[49], u8_samples({0x90})[0]);
    EXPECT_EQ(decoded.audio.samples[99], 0);
}

TEST(VocFileDecoder, ReadsOnlyTheBytesALoadReads) {
    // One block of 400,000 samples: the board reads 327,675 bytes of the file, so the block
    // is cut there and fades out.
    const Bytes file = voc_file(
        {voc_sound(0x9C, 0, Bytes(400000, std::byte{0xC0})), voc_sound(0x9C, 0, bytes({0x90}))});
    const Decoded decoded = decode(file);
    EXPECT_EQ(decoded.result.end, VocEnd::Truncated);
    // The bytes read, less the file header, the block head and the rate and codec bytes: 327675 -
    // 26 - 4 - 2 = 327643 samples. The second sound lies wholly past the cut and adds nothing.
    ASSERT_EQ(decoded.audio.samples.size(), BoardLoadBytes - 26 - 4 - 2);
    EXPECT_EQ(decoded.audio.samples.front(), u8_samples({0xC0})[0]);
    EXPECT_EQ(decoded.audio.samples.back(), 0);
}
