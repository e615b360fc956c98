// voctool info on what the board plays: sox's 16-bit voice files and cut copies of them, which
// the board plays cleanly, exit 0 with warnings; a sound in another format is described by
// what libsndfile reads of it.
#include "voctool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Makes sounds with sox, or streams that never end, hands them to voctool and checks the exit code
// and the text printed. Voice files are cut at several lengths to show that a truncated one still
// counts as playable. Other formats must give one exact line, which also supplies the name of the
// file to ask about. The endless streams show that voctool stops reading by itself, since a run
// that waited for the end of its input would never return.
class VoctoolSoundInfo : public VoctoolCli {};

TEST_F(VoctoolSoundInfo, SoxVoiceFilesAndCutCopiesOfThemExitZero) {
    for (const char *format : {"-r 8000 -c 1", "-r 11025 -c 2", "-r 44100 -c 1", "-r 48000 -c 2"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(sox::run("sox -V1 -n " + std::string(format) + " -b 16 -e signed " +
                           path("sox.voc") + " synth 0.3 sine 440"),
                  0);
        const std::string whole = sox::read_bytes(dir_.path("sox.voc"));
        // A voice file's header takes 26 bytes, and a new-style sound block 4 for its own header
        // and 12 for its parameters, so samples start at byte 42. The cut at 40 leaves none, yet
        // the block must still be described.
        for (const std::size_t cut :
             {whole.size(), whole.size() - 1, whole.size() / 2, std::size_t{40}}) {
            SCOPED_TRACE(cut);
            // Each cut starts from the whole file again. Without overwrite_existing, copy_file
            // would throw from the second cut on, as cut.voc is already there.
            std::filesystem::copy_file(dir_.path("sox.voc"), dir_.path("cut.voc"),
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::resize_file(dir_.path("cut.voc"), cut);
            const ToolRun run = voctool("info " + path("cut.voc"));
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_NE(run.out.find("sound (new): "), std::string::npos) << run.out;
        }
    }
}

TEST_F(VoctoolSoundInfo, ASoundInAnotherFormatIsDescribed) {
    const std::string tone = " synth 0.5 sine 440";
    struct Case {
        const char *what;
        std::string make;
        const char *line;
    };
    // The frame counts are half the rate, for 0.5 s of tone: 44100 gives 22050, 48000 gives 24000
    // and 8000 gives 4000. The six-channel file is made without -b, and its line expects 32 bits.
    const Case cases[] = {
        {"16-bit WAV",   "sox -V1 -n -r 44100 -c 2 -b 16 " + path("a.wav") + tone,
         "a.wav: WAV (Microsoft), Signed 16 bit PCM, 44100 Hz, stereo, 22050 frames, 0.500 s\n"},
        {"FLAC",         "sox -V1 -n -r 48000 -c 1 -b 24 " + path("a.flac") + tone,
         "a.flac: FLAC (Free Lossless Audio Codec), Signed 24 bit PCM, 48000 Hz, mono, 24000 "
         "frames, 0.500 s\n"                                                                   },
        {"six channels", "sox -V1 -n -r 8000 -c 6 " + path("six.wav") + tone,
         "six.wav: WAVEX (Microsoft), Signed 32 bit PCM, 8000 Hz, 6 channels, 4000 frames, "
         "0.500 s\n"                                                                           },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sox::run(c.make), 0);
        // The expected line starts with the file's name, so the part before the colon, such as
        // a.wav, is also the argument. Running inside the directory keeps the printed name free of
        // a path that changes from run to run.
        const std::string name = c.line;
        const ToolRun run =
            voctool_with("cd " + path(".") + " &&", "info " + name.substr(0, name.find(':')));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.line);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(VoctoolSoundInfo, AnEndlessPipeEndsAndOneThatIsNoVoiceFileIsNotRead) {
    dir_.write("head.voc", testing_support::voc_header());
    const std::string voctool_path = VOCTOOL_PATH;
    struct Case {
        const char *what;
        std::string command;
        int code;
        const char *said;
    };
    // Only the header comes from the file; the zeros after it read as a terminator block, type 0,
    // so the sound is over at once while the pipe runs on.
    const std::string endless_voice = "(cat " + path("head.voc") + "; cat /dev/zero) | ";
    const Case cases[] = {
        {"info of text",                  "yes | " + voctool_path + " info -",                    1, "not a Creative Voice File"},
        {"decode of text",                "yes | " + voctool_path + " decode - " + path("o.wav"), 1,
         "not a Creative Voice File"                                                                                            },
        {"play of text",                  "yes | AUDIODEV=null " + voctool_path + " play -",      1,
         "not a Creative Voice File"                                                                                            },
        {"info of an endless voice file", endless_voice + voctool_path + " info -",               0,
         "the rest of the stream was not read"                                                                                  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The parentheses make the redirections cover the whole pipeline, and its status is that
        // of voctool, the last command.
        const int status =
            sox::run("(" + c.command + ") 2>" + path("err.txt") + " >" + path("out.txt"));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        // The two streams are joined, so the test does not fix which of them carries the message.
        const std::string said =
            sox::read_bytes(dir_.path("err.txt")) + sox::read_bytes(dir_.path("out.txt"));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

} // namespace
