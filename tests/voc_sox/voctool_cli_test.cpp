// voctool's command line: exit codes, messages and the files it writes.
#include "voctool_runner.h"

#include "test_alsa_config.h"
#include "voc_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

using namespace testing_support;

TEST_F(VoctoolCli, WrongUsageExitsWithTwoAndSaysHow) {
    // Arguments are judged before any file is opened: a.wav and a.voc are not created here, and a
    // file that cannot be read would give 1 instead of 2.
    const char *cases[] = {"",
                           "frobnicate x",
                           "info",
                           "info a b",
                           "decode a.voc",
                           "encode a.wav",
                           "encode a.wav b.voc --codec",
                           "encode a.wav b.voc --codec mp3",
                           "encode a.wav b.voc --level 3"};
    for (const char *arguments : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = voctool(arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
}

TEST_F(VoctoolCli, HelpListsTheCommands) {
    // Help that was asked for is a success and goes to standard output, while the usage text after
    // a mistake goes to standard error.
    const ToolRun run = voctool("--help");
    EXPECT_EQ(run.code, 0);
    for (const char *command : {"info", "decode", "encode"})
        EXPECT_NE(run.out.find(command), std::string::npos) << command;
}

TEST_F(VoctoolCli, InfoListsEveryBlock) {
    // One block of each kind, with both a counted and an endless repeat. The type 8 block comes
    // directly before the type 1 sound whose rate and channels it sets, so that sound is listed as
    // stereo.
    const std::string voc = file(
        "all.voc", voc_file({voc_text("hello"), voc_repeat(2), voc_marker(0x1234),
                             voc_sound(0xA5, 1, bytes({0x80, 0x77})), voc_continue(bytes({0x12})),
                             voc_silence(99, 0x9C), voc_repeat_end(), voc_repeat(0xFFFF),
                             voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, bytes({1, 2, 3, 4})),
                             voc_repeat_end(), voc_sound_new(44100, 16, 2, 4, Bytes(8)),
                             voc_block(0x42, {}), voc_terminator()}));
    const ToolRun run = voctool("info " + voc);
    EXPECT_EQ(run.code, 0) << run.err;
    // Time constant 0xA5 is 165, and 1000000 / (256 - 165) = 10989.01 Hz. 0xE953 is 59731, and
    // 256000000 / (65536 - 59731) = 44099.91, halved for two channels to 22049.96 Hz. Stored
    // counts are one less than what plays: 2 gives 3 passes and 99 gives 100 periods. The ADPCM
    // bytes 80 77 make 3 frames, one for the reference and two for the codes, and the continuation
    // has no reference, so its byte makes 2. The text block is 6 bytes long for 5 letters because
    // of its closing zero.
    for (const char *line :
         {"version 1.10", "check value 0x1129 (correct)", "      26    5        6  text \"hello\"",
          "repeat start: count 2, plays 3 times", "marker 4660 (0x1234)",
          "sound: 10989.01 Hz (time constant 0xA5), mono, Creative 4-bit ADPCM, 3 frames",
          "continuation, 2 frames more", "silence: 100 periods at 10000 Hz", "repeat end",
          "repeat start: count 0xFFFF, endless",
          "extended: 22049.96 Hz per channel (time constant 0xE953), stereo, 8-bit unsigned PCM",
          "stereo, 8-bit unsigned PCM, 2 frames",
          "sound (new): 44100 Hz, 16 bits, stereo, 16-bit signed PCM, 2 frames",
          "unknown type, skipped", "terminator"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

TEST_F(VoctoolCli, InfoSaysWhenAFileIsLongerThanTheBoardPlays) {
    // 10 kHz: the board reads 327,675 - 32 samples of the block, 32.7643 s.
    const std::string voc =
        file("long.voc", voc_file({voc_sound(0x9C, 0, Bytes(400000, std::byte{0x90}))}));
    // 400032 is the 26-byte file header, a 4-byte block header, the time constant and codec bytes,
    // and 400000 samples. The first 32 bytes also count against what a load reads, which leaves
    // 327643 samples.
    const ToolRun run = voctool("info " + voc);
    EXPECT_NE(run.out.find("longer than the board plays: it reads only the first 327675 of the "
                           "file's 400032 bytes and plays 32.764 s of the 40.000 s here"),
              std::string::npos)
        << run.out;
    // The counterpart within the limit: 1000 samples at 10 kHz are 0.100 s.
    const std::string short_voc =
        file("short.voc", voc_file({voc_sound(0x9C, 0, Bytes(1000, std::byte{0x90}))}));
    EXPECT_NE(voctool("info " + short_voc).out.find("plays 0.100 s"), std::string::npos);
}

TEST_F(VoctoolCli, InfoOnADamagedFileListsWhatThereIsAndWarns) {
    // The second block starts at 26 + 4 + 3 = 33, after the file header and the whole first block.
    // It claims 50 bytes but has 3.
    const std::string voc =
        file("cut.voc", concat({voc_header(), voc_sound(0x9C, 0, bytes({0x80})),
                                voc_block_claiming(1, 50, bytes({0x9C, 0, 0x80}))}));
    const ToolRun run = voctool("info " + voc);
    // Damage is a warning, not a failure: the listing still goes to standard output and the exit
    // code stays 0.
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("runs past the end of the file: 3 of 50 bytes there"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("block at offset 33 is damaged"), std::string::npos) << run.err;
}

TEST_F(VoctoolCli, DecodeNeverRefusesWhatTheBoardPlaysButSaysWhatIsOdd) {
    const Bytes sound = voc_sound(0x9C, 0, Bytes(100, std::byte{0x90}));
    Bytes not_voc = voc_file({sound});
    // One wrong letter is enough to break the signature.
    not_voc[3] = std::byte{'x'};
    Bytes other_offset = voc_file({sound});
    // Byte 20 is the low byte of the data offset, normally 26. The blocks still start at 26, so a
    // decoder that followed the field would begin in the middle of the sound.
    other_offset[20] = std::byte{40};
    struct Case {
        const char *what;
        Bytes file;
        const char *warning;
    };
    // In the last case the playable sound fills 26 + 4 + 2 + 100 = 132 bytes, so the block with
    // codec 9 starts at offset 132. Because sound came before it, decode stops there with a
    // warning; the same codec alone in a file is an error, as BadFilesExitWithOneAndWriteNothing
    // checks.
    const Case cases[] = {
        {"no signature",                         not_voc,                                                        "not a Creative Voice File; decoded as the board plays it"},
        {"another data offset",                  other_offset,                                                   "the board plays it from byte 26"                         },
        {"longer than a load reads",             voc_file({voc_sound(0x9C, 0, Bytes(400000, std::byte{0x90}))}),
         "400032 bytes, of which the board reads only the first 327675"                                                                                                    },
        {"an unplayable codec after some sound", voc_file({sound, voc_sound(0x9C, 9, bytes({1}))}),
         "output stops at offset 132, a codec, channel count or rate that cannot be played"                                                                                },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each input is written just before it is decoded, so the cases can share one name.
        const ToolRun run = voctool("decode " + file("odd.voc", c.file) + " " + path("out.wav"));
        EXPECT_EQ(run.code, 0);
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        EXPECT_TRUE(exists("out.wav"));
    }
}

TEST_F(VoctoolCli, BadFilesExitWithOneAndWriteNothing) {
    struct Case {
        Case(const char *what_, std::string arguments_, const char *message_)
            : what(what_), arguments(std::move(arguments_)), message(message_) {}
        const char *what;
        std::string arguments;
        const char *message;
    };
    // The inputs are written while this table is built, before the first command runs. Each one
    // therefore needs a name of its own, or a later case would replace the input of an earlier
    // one.
    const Case cases[] = {
        Case("missing file", "decode " + path("none.voc") + " " + path("out.wav"), "cannot read"),
        Case("a text file, with nothing to play",
             "decode " + file("notes.voc", bytes({'h', 'i'})) + " " + path("out.wav"),
             "no sound in the file"),
        Case("unplayable codec",
             "decode " + file("pack.voc", voc_file({voc_sound(0x9C, 9, bytes({0x80}))})) + " " +
                 path("out.wav"),
             "no sound in the file"),
        Case("a block of 0 channels",
             "decode " + file("mono0.voc", voc_file({voc_sound_new(8000, 8, 0, 0, bytes({1}))})) +
                 " " + path("out.wav"),
             "no sound in the file"),
        Case("a block at 0 Hz",
             "decode " + file("rate0.voc", voc_file({voc_sound_new(0, 16, 1, 4, bytes({1, 2}))})) +
                 " " + path("out.wav"),
             "no sound in the file"),
        Case("info of a missing file", "info " + path("none.voc"), "cannot read"),
        Case("play of a missing file", "play " + path("none.voc"), "cannot read"),
        Case("info of a directory", "info " + directory("folder.voc"), "cannot read"),
        Case("encoding a directory", "encode " + directory("folder.wav") + " " + path("out.voc"),
             "cannot read"),
        Case("encoding a file that is no WAV",
             "encode " + file("bad.wav", bytes({'R', 'I'})) + " " + path("out.voc"),
             "not a sound file that can be read"),
        Case("encoding a rate no block can hold",
             "encode " + file("slow.wav", sine_wav(500, 1, 10)) + " " + path("out.voc"),
             "cannot be expressed"),
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = voctool(c.arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Both outputs are checked after every case, whichever command ran. The directory is
        // shared by the cases, so a file left behind by one also fails those after it.
        EXPECT_FALSE(exists("out.wav"));
        EXPECT_FALSE(exists("out.voc"));
    }
}

TEST_F(VoctoolCli, EncodeThenDecodeGivesTheSoundBack) {
    struct Case {
        const char *option;
        std::uint32_t rate_in, rate_out;
        std::uint8_t channels_in, channels_out;
        // In 16-bit units, where one 8-bit step is 256. Rounding to 8 bits costs at most half a
        // step, 128; 16-bit PCM must come back exactly; the ADPCM codecs are allowed more steps
        // the fewer bits they have.
        int worst_error;
    };
    // With --time-constant, 1000000 / 11025 = 90.7 is rounded to 91, which plays at 10989 Hz. The
    // adpcm2 case goes in as stereo and comes out as mono, because Creative ADPCM is written with
    // one channel.
    const Case cases[] = {
        {"",                11025, 11025, 1, 1, 128     }, // in a type 9, since a time constant cannot hold it
        {"--time-constant", 11025, 10989, 1, 1, 128     },
        {"--codec u8",      22050, 22050, 2, 2, 128     },
        {"--codec=s16",     44100, 44100, 2, 2, 0       },
        {"--codec adpcm4",  8000,  8000,  1, 1, 3 * 256 },
        {"--codec adpcm3",  8000,  8000,  1, 1, 6 * 256 },
        {"--codec adpcm2",  8000,  8000,  2, 1, 12 * 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        const Bytes wav = sine_wav(c.rate_in, c.channels_in, 2000);
        const ToolRun encoded =
            voctool("encode " + file("in.wav", wav) + " " + path("mid.voc") + " " + c.option);
        ASSERT_EQ(encoded.code, 0) << encoded.err;
        const sox::Decoded decoded =
            sox::voctool_decode(dir_.path("mid.voc"), dir_.path("out.wav"));
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.audio.sample_rate_hz, c.rate_out);
        ASSERT_EQ(decoded.audio.channels, c.channels_out);
        // ADPCM fills whole bytes and can end with extra frames: in 4 bits, 2000 samples are a
        // reference and 1999 codes, which take 1000 bytes and decode to 2001. An exact count would
        // fail there.
        ASSERT_GE(decoded.audio.frames(), 2000u);
        const voice::PcmAudio original = voice::parse_wav(wav).audio;
        int worst = 0;
        // Only the first channel of each frame is compared. The two sides have their own strides
        // since the channel count may change on the way.
        for (std::size_t i = 0; i < 2000; ++i)
            worst = std::max(worst, std::abs(decoded.audio.samples[i * c.channels_out] -
                                             original.samples[i * c.channels_in]));
        EXPECT_LE(worst, c.worst_error);
    }
}

TEST_F(VoctoolCli, EncodeSaysWhenItChangesTheSound) {
    // The nearest time constant to 11025 Hz divides 1000000 by 91, hence 10989.01 Hz.
    const ToolRun rounded = voctool("encode " + file("in.wav", sine_wav(11025, 1, 10)) + " " +
                                    path("a.voc") + " --time-constant");
    EXPECT_EQ(rounded.code, 0);
    EXPECT_NE(rounded.err.find("11025 Hz is written as 10989.01 Hz"), std::string::npos);
    const ToolRun mixed = voctool("encode " + file("in.wav", sine_wav(8000, 2, 10)) + " " +
                                  path("b.voc") + " --codec adpcm4");
    // A changed sound is reported on standard error but is no failure, so scripts that test the
    // exit code go on.
    EXPECT_EQ(mixed.code, 0);
    EXPECT_NE(mixed.err.find("mixed into one"), std::string::npos);
}

TEST_F(VoctoolCli, DecodeWarnsAboutACutFileAndWritesWhatThereIs) {
    // The block claims 500 bytes and holds 102: time constant, codec and 100 samples. Those
    // samples are still decoded and written.
    const std::string voc =
        file("cut.voc", voc_file({voc_block_claiming(
                            1, 500, concat({bytes({0x9C, 0}), Bytes(100, std::byte{0x90})}))}));
    const ToolRun run = voctool("decode " + voc + " " + path("out.wav"));
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("runs past the bytes read; the sound fades out there"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(exists("out.wav"));
}

class VoctoolPlay : public VoctoolCli {
protected:
    // voctool play into the capture device of the tests: what reached the file is what was
    // heard.
    ToolRun play(const std::string &voc, const std::string &heard) {
        // The variables are set for this one command only. The voice file's name goes into the
        // shell command as it is, so a caller must pass it already quoted, while heard is a bare
        // name in the test's directory.
        return voctool_with("ALSA_CONFIG_PATH=" + sox::quoted(SONIKEYS_TEST_ALSA_CONFIG) + " " +
                                SONIKEYS_TEST_ALSA_CAPTURE_ENV + "=" + path(heard) +
                                " AUDIODEV=default",
                            "play " + voc);
    }
};

// 48000 Hz 16-bit stereo, the capture device's own format: nothing is converted on the way.
Bytes stereo_48k_sound(std::size_t frames) {
    Bytes samples;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // i / 2 is the frame and i % 2 the channel. Each channel has a sine of its own, so swapped
        // or shifted channels would show. The cast to 16 unsigned bits keeps the two's complement
        // pattern, which is then stored low byte first.
        const auto value = static_cast<std::uint16_t>(
            std::lround(12000 * std::sin(static_cast<double>(i / 2) * (i % 2 ? 0.011 : 0.017))));
        samples.push_back(std::byte(value & 0xFF));
        samples.push_back(std::byte(value >> 8));
    }
    return voc_sound_new(48000, 16, 2, 0x0004, samples);
}

TEST_F(VoctoolPlay, PlaysWhatDecodeWritesUpToWhatTheBoardReads) {
    // A 400,000-byte sound, of which a load reads 327,675: the block runs past them and fades
    // out there.
    const std::string voc = dir_.write("long.voc", voc_file({stereo_48k_sound(100000)}));
    const ToolRun played = play(sox::quoted(voc), "heard.raw");
    ASSERT_EQ(played.code, 0) << played.err;
    const sox::Decoded decoded = sox::voctool_decode(voc, dir_.path("out.wav"));
    ASSERT_TRUE(decoded.ok);
    // 26 bytes of file header and 16 of block header (4 for type and length, 12 for the format)
    // leave 327633 bytes. At 4 bytes a frame that is 81908 frames, and the odd byte at the end is
    // dropped.
    EXPECT_EQ(decoded.audio.frames(), (327675u - 26 - 16) / 4);
    const std::string chars = sox::read_bytes(dir_.path("heard.raw"));
    std::vector<std::int16_t> heard;
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended, which would
    // overwrite the other half of the sample.
    for (std::size_t i = 0; i + 1 < chars.size(); i += 2)
        heard.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(chars[i]) |
                                                  static_cast<unsigned char>(chars[i + 1]) << 8));
    // The player keeps its stream running on silence after a sound: what follows the last
    // sound frame is silence on both sides.
    const auto trimmed = [](std::vector<std::int16_t> samples) {
        // Works in whole frames: a zero sample beside a non-zero one is kept, so the channels stay
        // aligned.
        while (samples.size() >= 2 && samples[samples.size() - 1] == 0 &&
               samples[samples.size() - 2] == 0)
            samples.resize(samples.size() - 2);
        return samples;
    };
    heard = trimmed(heard);
    // Trimmed in the same way, because the decoded sound may itself end in zero frames, which
    // cannot be told from the silence after it.
    const std::vector<std::int16_t> expected = trimmed(decoded.audio.samples);
    EXPECT_EQ(heard.size(), expected.size());
    // Compared as a bool, so a mismatch does not print the samples; the check before it reports a
    // difference in length.
    EXPECT_TRUE(heard == expected);
}

TEST_F(VoctoolPlay, SaysWhenTheDeviceCannotBeOpened) {
    // The configuration is the one the other play tests use, so only the unknown device name can
    // make the opening fail.
    const ToolRun run = voctool_with("AUDIODEV=sonikeys_no_such_device ALSA_CONFIG_PATH=" +
                                         sox::quoted(SONIKEYS_TEST_ALSA_CONFIG),
                                     "play " + file("short.voc", voc_file({stereo_48k_sound(10)})));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("cannot open the audio device 'sonikeys_no_such_device'"),
              std::string::npos)
        << run.err;
}

// One fault a case: each lasts as long as the device is given to come back.
class VoctoolPlayFault : public VoctoolPlay, public testing::WithParamInterface<const char *> {};

TEST_P(VoctoolPlayFault, ADeviceThatFailsWhilePlayingIsToldAndExitsWithOne) {
    // 24000 frames are half a second, so the fault comes while there is sound to lose.
    const std::string voc = file("short.voc", voc_file({stereo_48k_sound(24000)}));
    // The inner quotes are for ALSA, which parses the device name and its arguments; sox::quoted
    // below protects the whole name from the shell.
    const std::string device = "faulty:FILE=\"" + dir_.path("heard.raw") + "\",FAULT=" + GetParam();
    const ToolRun run = voctool_with("ALSA_CONFIG_PATH=" + sox::quoted(SONIKEYS_TEST_ALSA_CONFIG) +
                                         " AUDIODEV=" + sox::quoted(device),
                                     "play " + voc);
    EXPECT_EQ(run.code, 1);
    // The whole of standard error is compared, not searched, so extra messages, from the ALSA
    // library for instance, fail the test too.
    EXPECT_EQ(run.err, "voctool: the audio device '" + device +
                           "' failed while playing: the sound was not heard to its end\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, VoctoolPlayFault, testing::Values("xrun", "suspend", "stall"),
                         [](const testing::TestParamInfo<const char *> &param_info) {
                             // Names the tests by fault instead of by index. gtest accepts only
                             // letters, digits and underscores here, which a new fault's name must
                             // respect.
                             return std::string(param_info.param);
                         });
