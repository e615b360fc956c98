// The real board meeting FIFOs and devices where it expects files: it must neither hang in
// open() nor read without end, and must treat each as a file that cannot be read.
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void make_fifo(const ScratchDir &dir, const char *name) {
    ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0644), 0) << name;
}

TEST(SpecialFiles, AFifoAsTheDriverIsADriverThatIsNotThere) {
    ScratchDir dir;
    make_fifo(dir, "CT-VOICE.DRV");
    PtyHarness term(sonikeys(dir));
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << "the board hangs on a FIFO\n" << term.dump();
    EXPECT_EQ(status->shell_status(), 235);
}

TEST(SpecialFiles, AFifoOrADeviceAsTheStartingBankIsRuntimeErrorFive) {
    for (const char *kind : {"fifo", "/dev/zero"}) {
        SCOPED_TRACE(kind);
        ScratchDir dir;
        dir.write_driver();
        if (std::string_view(kind) == "fifo")
            make_fifo(dir, "SOUND.1");
        else
            fs::create_symlink(kind, dir.path() / "SOUND.1");
        PtyHarness term(sonikeys(dir, {"/B1"}));
        const auto status = term.wait_exit();
        ASSERT_TRUE(status) << term.dump();
        EXPECT_EQ(status->shell_status(), 5);
        EXPECT_NE(term.output().find("Runtime error 005 at CHANGEBANK:open."), std::string::npos);
    }
}

// The macro file and a sound: the board comes up, a FIFO sound rings the bell, and an F-key
// onto a FIFO bank rings it too, keeping the board running.
TEST(SpecialFiles, FifosWhileTheBoardRunsRingTheBell) {
    ScratchDir dir;
    dir.write_driver();
    make_fifo(dir, "SONIKEYS.MAC");
    make_fifo(dir, "PIPE.VOC");
    make_fifo(dir, "SOUND.2");
    fs::create_symlink("/dev/zero", dir.path() / "ZERO.VOC");
    dir.write("SOUND.1", bank_file({"Pipes", "", "PIPE.VOC;a fifo", "ZERO.VOC;a device"}));
    PtyHarness term(sonikeys(dir, {"/B1"}));
    ASSERT_TRUE(wait_for_board(term)) << "the board hangs on a FIFO\n" << term.dump();
    for (const char *key : {"a", "b"}) {
        SCOPED_TRACE(key);
        const std::size_t before = term.output().size();
        term.send(key);
        ASSERT_TRUE(wait_for_bell(term, before)) << term.dump();
    }
    const std::size_t before = term.output().size();
    term.press(Key::F2);
    ASSERT_TRUE(wait_for_bell(term, before)) << term.dump();
    EXPECT_TRUE(term.screen_contains("Pipes")) << term.dump();
    term.press(Key::Esc);
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(status->shell_status(), 0);
}

} // namespace
} // namespace e2e
