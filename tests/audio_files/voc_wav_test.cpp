/*
 * Checks the WAV writer and reader against each other, then the reader alone against files built
 * by hand. Small helpers assemble little-endian fields into chunks and chunks into a RIFF file
 * held in memory, so a case can declare lengths and formats that the writer would not produce.
 * Whatever the width in the file, the reader's result is compared as interleaved 16-bit samples.
 * Files it cannot read must give the error that names what is wrong.
 */
#include "audio_files/wav_file.h"
#include "voc_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace voice;
using testing_support::Bytes;
using testing_support::concat;
using testing_support::hex;

namespace {

// The parameter accepts only a literal of four characters and its closing zero, so a tag of the
// wrong length does not compile. The zero is not copied.
Bytes tag(const char (&text)[5]) {
    Bytes out;
    for (int i = 0; i < 4; ++i)
        out.push_back(std::byte(text[i]));
    return out;
}

// Low byte first: 0x1234 becomes 34 12. The shift binds tighter than the mask, so the second byte
// is (value >> 8) & 0xFF.
Bytes u16(unsigned value) {
    return {std::byte(value & 0xFF), std::byte(value >> 8 & 0xFF)};
}

Bytes u32(std::uint32_t value) {
    return concat({u16(value & 0xFFFF), u16(value >> 16)});
}

// The declared length is separate from the body, so a test can write one that is untrue. An odd
// body is followed by a pad byte that the length leaves out: the 3-byte LIST chunk declares 3 and
// takes up 4.
Bytes chunk(const char (&id)[5], const Bytes &body, std::uint32_t declared) {
    Bytes out = concat({tag(id), u32(declared), body});
    if (body.size() % 2 != 0)
        out.push_back(std::byte{0});
    return out;
}

Bytes chunk(const char (&id)[5], const Bytes &body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// The rate and alignment fields follow from the others: 24-bit mono at 8000 Hz has 3 bytes a frame
// and 24000 a second. The division drops fractions, so 12-bit mono gets an alignment of 1 and
// 4-bit mono gets 0.
Bytes fmt_body(unsigned tag_value, unsigned channels, std::uint32_t rate, unsigned bits) {
    const unsigned align = channels * bits / 8;
    return concat(
        {u16(tag_value), u16(channels), u32(rate), u32(rate * align), u16(align), u16(bits)});
}

Bytes wave(std::initializer_list<Bytes> chunks) {
    const Bytes body = concat(chunks);
    // The RIFF length counts what comes after it, the four bytes of "WAVE" and the chunks, and so
    // leaves out its own 8-byte head.
    return concat(
        {tag("RIFF"), u32(static_cast<std::uint32_t>(4 + body.size())), tag("WAVE"), body});
}

// Copies the float's bytes as they lie in memory, which is the file's order on a little-endian
// machine.
Bytes float32(float value) {
    Bytes out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

} // namespace

TEST(VocWav, WrittenFilesReadBack) {
    // The same six samples are six mono frames or three stereo ones, so the data is 12 bytes both
    // times and only the format fields differ.
    for (const std::uint8_t channels : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(channels);
        const PcmAudio audio{
            22050, channels, {0, 1, -1, 32767, -32768, 1234}
        };
        const std::vector<std::byte> file = wav_bytes(audio);
        // 44 bytes come before the samples: 12 of RIFF head, 24 for the format chunk with its
        // 16-byte body, and 8 for the head of the data chunk.
        EXPECT_EQ(file.size(), 44u + 12u);
        const WavReadResult read = parse_wav(file);
        ASSERT_EQ(read.error, WavError::None);
        EXPECT_EQ(read.audio.sample_rate_hz, 22050u);
        EXPECT_EQ(read.audio.channels, channels);
        EXPECT_EQ(read.audio.samples, audio.samples);
    }
}

TEST(VocWav, AFileWithNoFramesReadsBackEmpty) {
    const std::vector<std::byte> file = wav_bytes(PcmAudio{8000, 1, {}});
    EXPECT_EQ(file.size(), 44u);
    const WavReadResult read = parse_wav(file);
    // A data chunk of length 0 is still a data chunk: the result is empty audio without an error,
    // not NoData.
    ASSERT_EQ(read.error, WavError::None);
    EXPECT_TRUE(read.audio.samples.empty());
}

TEST(VocWav, ReadsEveryPcmWidthAsSixteenBits) {
    struct Case {
        const char *what;
        Bytes file;
        std::vector<std::int16_t> expected;
        std::uint8_t channels = 1;
    };
    const Bytes fmt16 = chunk("fmt ", fmt_body(1, 1, 8000, 16));
    // Narrow samples are scaled up and wide ones cut: 8-bit FF is (255 - 128) * 256 = 32512, and
    // 24-bit FF 34 12 is 0x1234FF, which loses its low byte. Float 0.5 becomes 0.5 * 32768 =
    // 16384, while 2.0 stops at 32767. In the extensible format the tag 0xFFFE only points onward;
    // the real encoding, 1 for PCM, is in the first two bytes of the sub-format.
    const Case cases[] = {
        {"8-bit unsigned",
         wave({chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", hex("00 80 FF"))}),
         {-32768, 0, 32512}                                                                                          },
        {"24-bit keeps the top 16 bits",
         wave({chunk("fmt ", fmt_body(1, 1, 8000, 24)), chunk("data", hex("FF 34 12 00 00 80"))}),
         {0x1234, -32768}                                                                                            },
        {"32-bit",
         wave({chunk("fmt ", fmt_body(1, 2, 8000, 32)), chunk("data", hex("0000 FF7F 0000 0080"))}),
         {32767, -32768},
         2},
        {"32-bit float, clamped",
         wave({chunk("fmt ", fmt_body(3, 1, 8000, 32)),
               chunk("data", concat({float32(0.5f), float32(-1.0f), float32(2.0f)}))}),
         {16384, -32768, 32767}                               },
        {"extensible with a PCM sub-format",
         wave({chunk("fmt ", concat({fmt_body(0xFFFE, 1, 8000, 16), u16(22), u16(16), u32(4),
                                     hex("0100 0000 0000 1000 8000 00AA00389B71")})),
               chunk("data", hex("0100"))}),
         {1}                                                                          },
        {"chunks before the data are skipped, odd ones with their pad byte",
         wave({chunk("LIST", hex("414243")), fmt16, chunk("fact", hex("00000000")),
               chunk("data", hex("0200"))}),
         {2}                                                                          },
        {"a data length running past the end is read to the end",
         wave({fmt16, chunk("data", hex("0300 0400"), 0xFFFFFFFF)}),
         {3, 4}                                                  },
        {"a last half sample is dropped",                              wave({fmt16, chunk("data", hex("0500 06"))}),                                                          {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WavReadResult read = parse_wav(c.file);
        ASSERT_EQ(read.error, WavError::None);
        EXPECT_EQ(read.audio.channels, c.channels);
        EXPECT_EQ(read.audio.samples, c.expected);
    }
}

TEST(VocWav, RefusesWhatItCannotRead) {
    struct Case {
        const char *what;
        Bytes file;
        WavError error;
    };
    // Most cases spoil one property of a file that could otherwise be read, so the error has a
    // single cause. The six-channel file has 2 data bytes where a frame needs 12, and the channel
    // count is still what must be reported.
    const Case cases[] = {
        {"empty",                  {},                                                                          WavError::NotWave },
        {"not RIFF",               concat({tag("RIFX"), u32(4), tag("WAVE")}),                                  WavError::NotWave },
        {"no format chunk",        wave({chunk("data", hex("0000"))}),                                          WavError::NoFormat},
        {"format chunk too short", wave({chunk("fmt ", hex("0100 0100"))}),                                     WavError::NoFormat},
        {"no data chunk",          wave({chunk("fmt ", fmt_body(1, 1, 8000, 16))}),                             WavError::NoData  },
        {"IMA ADPCM",              wave({chunk("fmt ", fmt_body(0x11, 1, 8000, 4)), chunk("data", hex("00"))}),
         WavError::Encoding                                                                                                       },
        {"12-bit",                 wave({chunk("fmt ", fmt_body(1, 1, 8000, 12)), chunk("data", hex("00"))}),
         WavError::Encoding                                                                                                       },
        {"six channels",
         wave({chunk("fmt ", fmt_body(1, 6, 8000, 16)), chunk("data", hex("0000"))}),
         WavError::Channels                                                                                                       },
        {"rate 0",                 wave({chunk("fmt ", fmt_body(1, 1, 0, 16)), chunk("data", hex("0000"))}),
         WavError::Rate                                                                                                           },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_wav(c.file).error, c.error);
    }
}
