// Files whose voice data runs past what a load reads end cleanly: decoded by voctool (the
// board's player) against sox, ffmpeg and libsndfile decoding the same files, all written by
// sox from generated signals. Each peer that is not installed is skipped.
#include "sox_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<int>;

Samples s16_samples(const std::string &chars, std::size_t from = 0) {
    Samples out;
    for (std::size_t i = from; i + 1 < chars.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(chars[i]) |
                                                static_cast<unsigned char>(chars[i + 1]) << 8));
    return out;
}

struct Peer {
    const char *name;
    const char *program;
    // Decodes voc to 16-bit samples, or nothing when the peer wrote nothing.
    std::function<std::optional<Samples>(const std::string &voc, const std::string &out)> decode;
};

std::optional<Samples> raw_output(const std::string &command, const std::string &out) {
    // sox refuses some of its own files half-way, having written what came before: take that.
    sox::run(command);
    if (!std::filesystem::exists(out))
        return std::nullopt;
    return s16_samples(sox::read_bytes(out));
}

const std::vector<Peer> &peers() {
    static const std::vector<Peer> list = {
        {"sox",        "sox",
         [](const std::string &voc, const std::string &out) {
             return raw_output("sox -V0 " + sox::quoted(voc) +
                                   " -t raw -e signed-integer -b 16 -L " + sox::quoted(out),
                               out);
         }},
        {"ffmpeg",     "ffmpeg",
         [](const std::string &voc, const std::string &out) {
             return raw_output("ffmpeg -v quiet -y -i " + sox::quoted(voc) +
                                   " -f s16le -acodec pcm_s16le " + sox::quoted(out),
                               out);
         }},
        {"libsndfile", "sndfile-convert",
         [](const std::string &voc, const std::string &out) -> std::optional<Samples> {
             const std::string wav = out + ".wav";
             if (sox::run("sndfile-convert -pcm16 " + sox::quoted(voc) + " " + sox::quoted(wav) +
                          " >/dev/null 2>&1") != 0)
                 return std::nullopt;
             const std::string chars = sox::read_bytes(wav);
             const voice::WavReadResult read = voice::parse_wav(
                 std::span(reinterpret_cast<const std::byte *>(chars.data()), chars.size()));
             if (read.error != voice::WavError::None)
                 return std::nullopt;
             return Samples(read.audio.samples.begin(), read.audio.samples.end());
         }},
    };
    return list;
}

bool on_path(const char *program) {
    return sox::run(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

int peak(const Samples &samples, std::size_t from) {
    int largest = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i]));
    return largest;
}

// Ours ends within `slack` frames of the reference, agrees with it sample for sample up to
// the fade, and its last `tail` frames are no louder than the reference's.
void expect_clean_end(const Samples &ours, const Samples &reference, std::size_t slack,
                      std::size_t fade, std::size_t tail) {
    ASSERT_FALSE(ours.empty());
    const std::size_t common = std::min(ours.size(), reference.size());
    EXPECT_LE(std::max(ours.size(), common) - common, slack) << "ours runs on";
    ASSERT_GT(common, fade + tail);
    for (std::size_t i = 0; i + fade < common; ++i)
        ASSERT_EQ(ours[i], reference[i]) << "sample " << i;
    EXPECT_LE(peak(ours, ours.size() - tail), peak(reference, common - tail) + 2);
    EXPECT_LE(std::abs(ours.back()), peak(reference, common - tail) + 2);
}

} // namespace

class CleanEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sox::sox_on_path())
            GTEST_SKIP() << "sox is not on PATH";
    }
    // sox -R: the same dither on every run.
    std::string sox_write(const std::string &name, const std::string &format,
                          const std::string &effects) {
        const std::string path = dir_.path(name);
        EXPECT_EQ(sox::run("sox -R -n " + format + " " + sox::quoted(path) + " " + effects +
                           " >/dev/null 2>&1"),
                  0);
        return path;
    }
    Samples ours(const std::string &voc) {
        const sox::Decoded decoded = sox::voctool_decode(voc, dir_.path("ours.wav"));
        EXPECT_TRUE(decoded.ok) << voc;
        return decoded.samples;
    }
    sox::WorkDirectory dir_;
};

TEST_F(CleanEnd, SixteenBitFilesThatSoxWritesWithADitheredQuietEnd) {
    // sox gives these blocks a length 8 bytes short; the 4 samples after it are read as a
    // block header. With a dithered end that header is often a sound block of a huge length.
    constexpr std::size_t Fade = 110; // 5 ms at 22,050 Hz
    std::size_t misread_as_sound = 0;
    for (int i = 1; i <= 40; ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        const int hz = 150 + 7 * i;
        const std::string seconds = "0." + std::to_string(30 + i);
        const std::string voc = sox_write(
            "speech" + std::to_string(i) + ".voc", "-r 22050 -b 16 -e signed-integer",
            "synth " + seconds + " sine " + std::to_string(hz) + "-" + std::to_string(3 * hz) +
                " tremolo 5 50 fade q 0.01 " + seconds + " 0.2 pad 0 0.02");
        const std::string bytes = sox::read_bytes(voc);
        ASSERT_GT(bytes.size(), 9u);
        misread_as_sound += bytes[bytes.size() - 9] == 1 ? 1 : 0;
        const Samples played = ours(voc);
        for (const Peer &peer : peers()) {
            if (!on_path(peer.program))
                continue;
            SCOPED_TRACE(peer.name);
            const auto theirs = peer.decode(voc, dir_.path(std::string(peer.name) + ".raw"));
            ASSERT_TRUE(theirs.has_value());
            expect_clean_end(played, *theirs, 4, Fade, 441);
        }
    }
    EXPECT_GT(misread_as_sound, 0u) << "no file had the case this test is for";
}

TEST_F(CleanEnd, AnEightBitFileLongerThanALoadReadsFadesOutWhereTheLoadStopped) {
    // 20 s at 22,050 Hz: 441,000 bytes, of which a load reads 327,675 bytes.
    const std::string voc =
        sox_write("long.voc", "-r 22050 -b 8 -e unsigned-integer", "synth 20 sine 440 vol 0.5");
    const Samples played = ours(voc);
    EXPECT_EQ(played.size(), 327675u - 26 - 4 - 2);
    EXPECT_EQ(played.back(), 0);
    for (const Peer &peer : peers()) {
        if (!on_path(peer.program))
            continue;
        SCOPED_TRACE(peer.name);
        auto theirs = peer.decode(voc, dir_.path(std::string(peer.name) + ".raw"));
        ASSERT_TRUE(theirs.has_value());
        ASSERT_GT(theirs->size(), played.size());
        // Up to the fade the same; in the fade (5 ms at the block's 22,222 Hz) never louder.
        for (std::size_t i = 0; i < played.size(); ++i) {
            if (i + 111 < played.size())
                ASSERT_EQ(played[i], (*theirs)[i]) << i;
            else
                ASSERT_LE(std::abs(played[i]), std::abs((*theirs)[i])) << i;
        }
    }
}

TEST_F(CleanEnd, ATruncatedFileFadesOutWhereItsBytesEnd) {
    const std::string whole =
        sox_write("whole.voc", "-r 22050 -b 16 -e signed-integer", "synth 3 sine 300-700 vol 0.8");
    const Samples reference = ours(whole);
    std::string bytes = sox::read_bytes(whole);
    bytes.resize(bytes.size() * 2 / 3 | 1); // inside a sample, too
    const std::string cut = dir_.path("cut.voc");
    {
        std::ofstream out(cut, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const Samples played = ours(cut);
    ASSERT_EQ(played.size(), (bytes.size() - 26 - 4 - 12) / 2);
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (i + 110 < played.size())
            ASSERT_EQ(played[i], reference[i]) << i;
        else
            ASSERT_LE(std::abs(played[i]), std::abs(reference[i])) << i;
    }
    EXPECT_EQ(played.back(), 0);
}
