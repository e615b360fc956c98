// Decodes our own fixtures with `voctool decode` and with sox and compares them sample by
// sample. PCM must agree exactly. For Creative ADPCM sox follows the same hardware model, but
// (a) it takes only the first ADPCM byte of the whole file as a reference, while we take one at
// every new sound block, and (b) it clamps in 16 bits, so after the first clip at the top its
// values are one 8-bit step off. So ADPCM is compared on its 8-bit values, up to the first
// sample at 0xFF, and only where both read a reference the same way.
#include "sox_runner.h"

#include "voc_builder.h"
#include "voice/voc_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// Every 8-bit value once, then a sine: covers the whole range of the conversion.
Bytes u8_signal(std::size_t frames, std::size_t channels = 1) {
    Bytes out;
    for (std::size_t i = 0; i < frames * channels; ++i) {
        const int value = i < 256 ? static_cast<int>(i)
                                  : static_cast<int>(std::lround(
                                        128 + 100 * std::sin(static_cast<double>(i) * 0.031)));
        out.push_back(std::byte(value & 0xFF));
    }
    return out;
}

Bytes s16_signal(std::size_t samples) {
    Bytes out;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(
            i < 2 ? (i == 0 ? -32768 : 32767)
                  : std::lround(30000 * std::sin(static_cast<double>(i) * 0.017))));
        out.push_back(std::byte(value & 0xFF));
        out.push_back(std::byte(value >> 8));
    }
    return out;
}

Bytes all_bytes() {
    Bytes out;
    for (int i = 0; i < 256; ++i)
        out.push_back(std::byte(i));
    return out;
}

// A gentle sine as Creative ADPCM, which stays clear of the top.
Bytes adpcm_signal(voice::VocCodec codec, std::size_t samples) {
    std::vector<std::uint8_t> sine;
    for (std::size_t i = 0; i < samples; ++i)
        sine.push_back(static_cast<std::uint8_t>(
            std::lround(128 + 70 * std::sin(static_cast<double>(i) * 0.02))));
    return voice::encode_creative_adpcm(codec, sine);
}

std::vector<int> to_u8(const std::vector<int> &samples) {
    std::vector<int> out;
    for (int s : samples)
        out.push_back((s >> 8) + 128);
    return out;
}

} // namespace

class VocAgainstSox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sox::sox_on_path())
            GTEST_SKIP() << "sox is not on PATH";
    }
    sox::WorkDirectory dir_;
};

TEST_F(VocAgainstSox, PcmDecodesExactlyAsSoxDoes) {
    struct Case {
        Case(const char *what_, Bytes file_) : what(what_), file(std::move(file_)) {}
        const char *what;
        Bytes file;
    };
    const Case cases[] = {
        Case("u8 mono, type 1", voc_file({voc_sound(0xA5, 0, u8_signal(3000)), voc_terminator()})),
        Case("u8 mono, type 1 with two continuations",
             voc_file({voc_sound(0x9C, 0, u8_signal(1000)), voc_continue(u8_signal(700)),
                       voc_continue(u8_signal(5)), voc_terminator()})),
        Case("u8 stereo, type 8 and type 1",
             voc_file({voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, u8_signal(2000, 2)),
                       voc_terminator()},
                      0x0114)),
        Case("u8 mono, no terminator", voc_file({voc_sound(0x83, 0, u8_signal(400))})),
        Case("u8 in type 9", voc_file({voc_sound_new(11025, 8, 1, 0, u8_signal(500))}, 0x0114)),
        Case(
            "s16 mono, type 9",
            voc_file({voc_sound_new(44100, 16, 1, 4, s16_signal(3000)), voc_terminator()}, 0x0114)),
        Case("s16 stereo, type 9 and a continuation",
             voc_file({voc_sound_new(22050, 16, 2, 4, s16_signal(2000)),
                       voc_continue(s16_signal(600)), voc_terminator()},
                      0x0114)),
        Case("A-law, every code", voc_file({voc_sound_new(8000, 8, 1, 6, all_bytes())}, 0x0114)),
        Case("mu-law, every code", voc_file({voc_sound_new(8000, 8, 1, 7, all_bytes())}, 0x0114)),
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string voc = dir_.write("pcm.voc", c.file);
        const sox::Decoded ours = sox::voctool_decode(voc, dir_.path("pcm.wav"));
        ASSERT_TRUE(ours.ok);
        const sox::Decoded theirs = sox::sox_decode_s16(voc, dir_.path("pcm.s16"));
        ASSERT_TRUE(theirs.ok);
        ASSERT_GT(ours.samples.size(), 0u);
        EXPECT_EQ(ours.samples, theirs.samples);
    }
}

TEST_F(VocAgainstSox, CreativeAdpcmMatchesSoxOnItsEightBitValues) {
    using voice::VocCodec;
    struct Case {
        Case(const char *what_, Bytes file_, bool clips_ = false)
            : what(what_), file(std::move(file_)), clips(clips_) {}
        const char *what;
        Bytes file;
        bool clips; // reaches 0xFF, after which sox is one step off
    };
    const Bytes a4 = adpcm_signal(VocCodec::Adpcm4, 4001);
    const Bytes a3 = adpcm_signal(VocCodec::Adpcm3, 3001);
    const Bytes a2 = adpcm_signal(VocCodec::Adpcm2, 4001);
    const auto first = [](const Bytes &b, std::size_t n) {
        return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const auto rest = [](const Bytes &b, std::size_t n) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(n), b.end());
    };
    const Case cases[] = {
        Case("4-bit", voc_file({voc_sound(0xA5, 1, a4), voc_terminator()})),
        Case("2.6-bit", voc_file({voc_sound(0xA5, 2, a3), voc_terminator()})),
        Case("2-bit", voc_file({voc_sound(0xA5, 3, a2), voc_terminator()})),
        Case("4-bit split by a continuation",
             voc_file({voc_sound(0xA5, 1, first(a4, 700)), voc_continue(rest(a4, 700)),
                       voc_terminator()})),
        Case("2-bit split by a continuation",
             voc_file({voc_sound(0xA5, 3, first(a2, 333)), voc_continue(rest(a2, 333)),
                       voc_terminator()})),
        Case("the reference vector V1, which clips",
             hex("437265617469766520566F6963652046696C651A"
                 "1A000A012911010A00009C018077770088FF1234"
                 "00"),
             true),
        Case("the reference vector V3, which clips",
             hex("437265617469766520566F6963652046696C651A"
                 "1A000A012911010800009C03805555FF00AA00"),
             true),
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string voc = dir_.write("adpcm.voc", c.file);
        const sox::Decoded ours = sox::voctool_decode(voc, dir_.path("adpcm.wav"));
        ASSERT_TRUE(ours.ok);
        const sox::Decoded theirs = sox::sox_decode_u8(voc, dir_.path("adpcm.u8"));
        ASSERT_TRUE(theirs.ok);
        const std::vector<int> ours_u8 = to_u8(ours.samples);
        ASSERT_EQ(ours_u8.size(), theirs.samples.size());
        ASSERT_GT(ours_u8.size(), 0u);
        const auto top = std::find(ours_u8.begin(), ours_u8.end(), 0xFF);
        EXPECT_EQ(top != ours_u8.end(), c.clips);
        const std::size_t comparable = top == ours_u8.end()
                                           ? ours_u8.size()
                                           : static_cast<std::size_t>(top - ours_u8.begin()) + 1;
        const std::vector<int> &sox_u8 = theirs.samples;
        EXPECT_EQ(std::vector<int>(ours_u8.begin(),
                                   ours_u8.begin() + static_cast<std::ptrdiff_t>(comparable)),
                  std::vector<int>(sox_u8.begin(),
                                   sox_u8.begin() + static_cast<std::ptrdiff_t>(comparable)));
    }
}

TEST_F(VocAgainstSox, SoxTakesNoReferenceByteAtASecondSoundBlock) {
    // Two 4-bit blocks: the first agrees; sox decodes the second block's reference byte as
    // two codes, so it gives one sample more and goes on from the first block's state.
    const Bytes block1 = adpcm_signal(voice::VocCodec::Adpcm4, 501);
    const Bytes block2 = adpcm_signal(voice::VocCodec::Adpcm4, 301);
    const std::string voc = dir_.write(
        "two.voc",
        voc_file({voc_sound(0xA5, 1, block1), voc_sound(0xA5, 1, block2), voc_terminator()}));
    const sox::Decoded ours = sox::voctool_decode(voc, dir_.path("two.wav"));
    const sox::Decoded theirs = sox::sox_decode_u8(voc, dir_.path("two.u8"));
    ASSERT_TRUE(ours.ok);
    ASSERT_TRUE(theirs.ok);
    ASSERT_EQ(ours.samples.size(), 501u + 301u);
    ASSERT_EQ(theirs.samples.size(), ours.samples.size() + 1);
    const std::vector<int> ours_u8 = to_u8(ours.samples);
    EXPECT_EQ(std::vector<int>(ours_u8.begin(), ours_u8.begin() + 501),
              std::vector<int>(theirs.samples.begin(), theirs.samples.begin() + 501));
    EXPECT_EQ(ours_u8[501], std::to_integer<int>(block2[0])); // our reference sample
}
