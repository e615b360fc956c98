// voctool never loses a file: an output that is its input is refused, an output is whole or
// not there (the old one kept), a link at the output's name is never written through, and "-"
// is standard output, on a pipe too.
#include "voctool_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

using namespace testing_support;

namespace {

// Runs voctool through the shell on files made in the test's own directory, then checks its exit
// status, its message, the bytes now at the output's name and that no temporary stayed behind.
// Most tests first put known bytes at the output's name, so that a run which fails can be seen to
// have kept them. The helpers give the raw bytes of a file, the count of leftover temporaries and
// a short voice file to decode. The last tests need a real shell around the tool, for file size
// limits, pipes, a pseudo-terminal and signals.
class VoctoolFiles : public VoctoolCli {
protected:
    std::string bytes_of(const std::string &name) { return sox::read_bytes(dir_.path(name)); }
    // The temporary files voctool makes beside an output, which none of its runs leaves.
    int temporaries() {
        // rfind with position 0 matches only at the start of the name, so a file that merely
        // contains .voctool- further on is not counted; each match adds 1.
        int found = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir_.path(".")))
            found += entry.path().filename().string().rfind(".voctool-", 0) == 0;
        return found;
    }
    // Time constant 0x9C is 156, which gives 1,000,000 / (256 - 156) = 10000 Hz, so the 1000
    // samples of one byte last 0.1 s.
    Bytes sound() { return voc_file({voc_sound(0x9C, 0, Bytes(1000, std::byte{0x90}))}); }
};

TEST_F(VoctoolFiles, AnOutputThatIsItsInputIsRefusedAndTheInputKept) {
    struct Case {
        const char *what;
        const char *input; // written first, the only file there
        const char *link;  // made to the input, or none
        bool hard;         // a hard link rather than a symbolic one
        const char *command;
    };
    // The names are relative and bare, so the same file is reached under two spellings; comparing
    // the two arguments as text would catch only the cases without a link.
    const Case cases[] = {
        {"decode onto its own name",       "a.voc", nullptr, false, "decode a.voc a.voc"  },
        {"decode through a symbolic link", "a.voc", "l.voc", false, "decode l.voc a.voc"  },
        {"decode onto a symbolic link",    "a.voc", "l.voc", false, "decode a.voc l.voc"  },
        {"decode onto a hard link",        "a.voc", "h.voc", true,  "decode a.voc h.voc"  },
        {"encode onto its own name",       "a.wav", nullptr, false, "encode a.wav a.wav"  },
        {"encode onto a symbolic link",    "a.wav", "l.voc", false, "encode a.wav l.voc"  },
        {"encode through a link in a dir", "a.wav", "d",     false, "encode d/a.wav a.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a symbolic link without following it, so the directory that d points
        // to, the test's own, survives. A missing d is no error.
        std::filesystem::remove_all(dir_.path("d"));
        const std::string input = c.input;
        // The input is written afresh for each case, a WAV for encode and a voice file for decode,
        // so damage done in one case does not reach the next.
        const Bytes content = input.ends_with(".wav") ? sine_wav(8000, 1, 100) : sound();
        dir_.write(input, content);
        // A hard link is a second name for the same file and nothing in its path shows it. The
        // symbolic link holds the bare input name, which resolves from the link's own directory,
        // and d leads back to that directory, so d/a.wav is a.wav itself.
        if (c.link != nullptr && c.hard)
            std::filesystem::create_hard_link(dir_.path(input), dir_.path(c.link));
        else if (c.link != nullptr && std::string(c.link) == "d")
            std::filesystem::create_directory_symlink(dir_.path("."), dir_.path("d"));
        else if (c.link != nullptr)
            std::filesystem::create_symlink(input, dir_.path(c.link));
        // voctool_with puts its first argument in front of the tool's path, so a cd fits there as
        // well as variables do; with && the tool runs only if the cd worked.
        const ToolRun run = voctool_with("cd " + path(".") + " &&", c.command);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("being read: nothing written"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The string is built with an explicit size because both formats hold zero bytes, at which
        // a plain C string would end the comparison early.
        EXPECT_EQ(bytes_of(input),
                  std::string(reinterpret_cast<const char *>(content.data()), content.size()));
        EXPECT_EQ(temporaries(), 0);
        // A refusal must leave the link a link too. The hard link is left out because is_symlink
        // is false for it by nature.
        if (c.link != nullptr && !c.hard && std::string(c.link) != "d") {
            EXPECT_TRUE(std::filesystem::is_symlink(dir_.path(c.link)));
        }
        // Later cases use l.voc again, and create_symlink throws if the name is taken. A case
        // without a link removes "none", which does not exist and is no error.
        std::filesystem::remove(dir_.path(c.link != nullptr ? c.link : "none"));
    }
}

TEST_F(VoctoolFiles, AFailedRunKeepsTheOldOutputAndLeavesNoTemporary) {
    dir_.write("out.wav", bytes({'o', 'l', 'd'}));
    // file() writes the bad inputs while this table is built, before the first run. RI is half of
    // the RIFF tag a WAV opens with, and none.voc is never made.
    const struct {
        const char *what;
        std::string command;
    } cases[] = {
        {"nothing to play",
         "decode " + file("notes.voc",                  bytes({'h', 'i'})) + " " + path("out.wav")},
        {"no WAV to read",                                           "encode " + file("bad.wav",                            bytes({'R', 'I'})) + " " + path("out.wav")},
        {"a missing input", "decode " + path("none.voc") + " " + path("out.wav")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(voctool(c.command).code, 1);
        EXPECT_EQ(bytes_of("out.wav"), "old");
        EXPECT_EQ(temporaries(), 0);
    }
}

// A file size limit stands in for a full disk, here and as root too.
TEST_F(VoctoolFiles, AnOutputThatCannotBeWrittenSaysWhyAndKeepsTheOldFile) {
    dir_.write("out.voc", bytes({'o', 'l', 'd'}));
    // 20000 frames are far more than the limit below lets through: bash counts ulimit -f in units
    // of 1024 bytes, so 4 means 4096 bytes.
    const std::string wav = file("in.wav", sine_wav(8000, 1, 20000));
    const std::string encode = std::string(VOCTOOL_PATH) + " encode " + wav + " ";
    // An ignored signal stays ignored in the programs a shell starts, so with the trap the write
    // itself fails and voctool can report it with exit 1. Without the trap SIGXFSZ ends the
    // process, which the shell reports as 128 plus the signal's number.
    const struct {
        const char *what;
        std::string command;
        int status;
        const char *said;
    } cases[] = {
        {"no such directory",             encode + path("none/out.voc"),                              1,             "cannot write "},
        {"a full disk",                   "trap \"\" XFSZ; ulimit -f 4; " + encode + path("out.voc"), 1,
         "(File too large)"                                                                                                         },
        {"a full disk that ends the run", "ulimit -f 4; " + encode + path("out.voc"),                 128 + SIGXFSZ,
         ""                                                                                                                         },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The limit and the trap are set inside this bash and end with it. The 2> belongs to
        // voctool alone, so anything bash says about a killed child does not land in err.txt.
        sox::run("bash -c " + sox::quoted(c.command + " 2>" + dir_.path("err.txt") + "; echo $? >" +
                                          dir_.path("status.txt")));
        EXPECT_EQ(std::stoi(sox::read_bytes(dir_.path("status.txt"))), c.status);
        const std::string said = sox::read_bytes(dir_.path("err.txt"));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // A reported failure is exactly one line; a run ended by the signal prints nothing.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.status == 1 ? 1 : 0) << said;
        EXPECT_TRUE(bytes_of("out.voc") == "old");
        EXPECT_EQ(temporaries(), 0);
    }
}

TEST_F(VoctoolFiles, ALinkAtTheOutputsNameIsReplacedNeverWrittenThrough) {
    dir_.write("target.txt", bytes({'k', 'e', 'e', 'p'}));
    // Mode 0600 makes a permission change that went through the link visible below, not just a
    // change of content.
    std::filesystem::permissions(dir_.path("target.txt"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
    std::filesystem::create_symlink("target.txt", dir_.path("out.wav"));
    const ToolRun run = voctool("decode " + file("a.voc", sound()) + " " + path("out.wav"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(bytes_of("target.txt"), "keep");
    EXPECT_EQ(std::filesystem::status(dir_.path("target.txt")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // symlink_status looks at the name itself. A check that follows links would also pass if
    // out.wav still pointed to target.txt.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_.path("out.wav"))));
    EXPECT_EQ(bytes_of("out.wav").substr(0, 4), "RIFF");
}

TEST_F(VoctoolFiles, AnOutputReplacedKeepsItsMode) {
    dir_.write("out.voc", bytes({'o', 'l', 'd'}));
    // This is 0640, which differs from the 0644 a new file gets under umask 022 and from the 0600
    // usual for a temporary file, so neither can pass for the kept mode.
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read;
    std::filesystem::permissions(dir_.path("out.voc"), mode);
    ASSERT_EQ(
        voctool("encode " + file("a.wav", sine_wav(8000, 1, 100)) + " " + path("out.voc")).code, 0);
    EXPECT_EQ(std::filesystem::status(dir_.path("out.voc")).permissions(), mode);
}

TEST_F(VoctoolFiles, DashIsStandardOutputOnAFileAndOnAPipe) {
    const std::string voc = file("a.voc", sound());
    const std::string wav = file("a.wav", sine_wav(8000, 2, 3000));
    // These two runs with named outputs give the reference bytes that the dash cases must match.
    ASSERT_EQ(voctool("decode " + voc + " " + path("named.wav")).code, 0);
    ASSERT_EQ(voctool("encode " + wav + " " + path("named.voc")).code, 0);
    // A pipe cannot be rewound, so the sizes in a header must be right when first written, not
    // filled in afterwards.
    const struct {
        const char *what;
        std::string command;
        const char *expected;
    } cases[] = {
        {"decode to a file",
         std::string(VOCTOOL_PATH) + " decode " + voc + " - >" + path("dash.out"),       "named.wav"},
        {"decode to a pipe",
         std::string(VOCTOOL_PATH) + " decode " + voc + " - | cat >" + path("dash.out"),
         "named.wav"                                                                                },
        {"encode to a pipe",
         std::string(VOCTOOL_PATH) + " encode " + wav + " - | cat >" + path("dash.out"),
         "named.voc"                                                                                },
        {"decode from a pipe to a pipe",
         "cat " + voc + " | " + std::string(VOCTOOL_PATH) + " decode - - | cat >" +
             path("dash.out"),
         "named.wav"                                                                                },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A pipeline's status is that of its last command, here cat, so in the pipe cases a
        // failing voctool shows only in the bytes compared next.
        ASSERT_EQ(sox::run(c.command), 0);
        EXPECT_EQ(bytes_of("dash.out"), bytes_of(c.expected));
        EXPECT_FALSE(exists("-"));
    }
}

TEST_F(VoctoolFiles, SoundIsNeverWrittenToATerminal) {
    dir_.write("a.voc", sound());
    // script gives the command a pseudo-terminal and keeps what reached it in a file.
    ASSERT_EQ(
        sox::run("script -qec " +
                 sox::quoted(std::string(VOCTOOL_PATH) + " decode " + dir_.path("a.voc") + " -") +
                 " " + path("typescript") + " >/dev/null 2>&1"),
        256); // script passes on voctool's exit code 1
    // The pseudo-terminal carries standard output and standard error alike, so the typescript
    // holds the message and would also hold a WAV header that got through.
    const std::string seen = bytes_of("typescript");
    EXPECT_NE(seen.find("standard output is a terminal: not written"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("RIFF"), std::string::npos);
}

TEST_F(VoctoolFiles, StandardOutputThatIsTheInputIsRefused) {
    dir_.write("a.voc", sound());
    // The redirection appends because the shell opens it before voctool starts: a single > would
    // empty a.voc before it could be read.
    ASSERT_NE(sox::run(std::string(VOCTOOL_PATH) + " decode " + path("a.voc") + " - >>" +
                       path("a.voc") + " 2>" + path("err.txt")),
              0);
    EXPECT_NE(bytes_of("err.txt").find("standard output is the same file as"), std::string::npos);
}

} // namespace

namespace {

TEST_F(VoctoolFiles, ARunEndedBySignalLeavesNoTemporaryAndTheOldFile) {
    dir_.write("out.voc", bytes({'o', 'l', 'd'}));
    // A WAV header that promises more than ever comes, then a trickle: the run waits on the
    // pipe with its temporary made, until the signal.
    dir_.write("head.wav", voice::wav_header_bytes(8000, 1, 0x7FFFFFF0));
    const struct {
        const char *name;
        int number;
    } signals[] = {
        {"INT",  2 },
        {"TERM", 15},
        {"HUP",  1 }
    };
    for (const auto &signal : signals) {
        SCOPED_TRACE(signal.name);
        // Waits up to 200 times 0.05 s, 10 s in all, for the temporary to appear, as an earlier
        // signal would prove nothing about removing it. ls needs -a because the name starts with a
        // dot.
        const std::string killer = "for i in $(seq 1 200); do "
                                   "  ls -a " +
                                   path(".") +
                                   " | grep -q '^[.]voctool-' && break; "
                                   "  sleep 0.05; "
                                   "done; "
                                   "kill -" +
                                   std::string(signal.name) + " $(cat " + path("pid") + ")";
        // voctool runs in the foreground, where SIGINT is not ignored as it is for a job the
        // shell puts in the background.
        const std::string run = "(" + killer + ") &\n(cat " + path("head.wav") +
                                "; while sleep 0.1; do printf '\\0\\0'; done) | (echo $BASHPID >" +
                                path("pid") + "; exec " + VOCTOOL_PATH + " encode - " +
                                path("out.voc") + " 2>/dev/null)\necho $? >" + path("status.txt") +
                                "\n";
        // In the script, exec keeps the process id that $BASHPID wrote, so the pid file names
        // voctool itself, where $$ would name the script's shell. voctool is last in the pipeline,
        // so $? is its status, and the trickle ends once nobody reads it.
        dir_.write("run.sh", Bytes(reinterpret_cast<const std::byte *>(run.data()),
                                   reinterpret_cast<const std::byte *>(run.data()) + run.size()));
        sox::run("bash " + path("run.sh"));
        // INT gives 130, TERM 143 and HUP 129; an ordinary exit with 1 after clean-up would not
        // do.
        EXPECT_EQ(std::stoi(sox::read_bytes(dir_.path("status.txt"))), 128 + signal.number);
        // A leftover would also mislead the next round, whose killer would stop waiting at once
        // and might read the pid of the run before.
        EXPECT_EQ(temporaries(), 0);
        EXPECT_TRUE(bytes_of("out.voc") == "old");
    }
}

} // namespace
