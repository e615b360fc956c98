// `sonikeys --send`, `--status` and `--list` against the real board on a pseudo-terminal, and
// every kind of bad input on its control socket.
#include "sonikeys_fixture.h"
#include "sound_fixture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not parse the call even after a failed
// defined().
constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool built_with_address_sanitizer = true;
#else
constexpr bool built_with_address_sanitizer = false;
#endif
#else
constexpr bool built_with_address_sanitizer = false;
#endif

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A count from /proc/<pid>/status or /proc/<pid>/task/<pid>/status, by its field name.
std::optional<long> proc_field(const std::string &path, const std::string &field) {
    // A file that cannot be opened, such as that of a process already gone, yields no lines and so
    // ends in nullopt, like a missing field.
    std::ifstream in(path);
    std::string line;
    // The match is tied to the start of the line, so voluntary_ctxt_switches does not hit the
    // nonvoluntary_ctxt_switches line. stol skips the blanks after the colon and stops at the
    // unit: "VmRSS:    5124 kB" gives 5124.
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return std::nullopt;
}

// A raw peer of the control socket, for what no client of ours would send.
class Peer {
public:
    // A failed connection is not reported here: it leaves fd_ at -1, so check ok() before using
    // the peer.
    explicit Peer(const std::string &path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the array is copied, so the zero from the initialization above stays
        // behind the path as its end.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            close(fd_);
            // Keeps the destructor from closing the same descriptor number a second time, when it
            // may already belong to another peer.
            fd_ = -1;
        }
    }
    ~Peer() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // False once the board has closed its side.
    bool write_all(std::string_view bytes) {
        // send may take only part of a long message, so what was taken is cut off and the rest is
        // tried again.
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing to a connection the board has closed would raise
            // SIGPIPE and end the whole test program instead of returning an error.
            const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // What the board answers, until it closes the connection.
    std::string read_to_end() {
        std::string text;
        char bytes[4096];
        ssize_t got = 0;
        // Both an orderly close (0) and an error (-1) end the loop, and what came before is
        // returned. There is no time limit, so call this only when the board is going to close the
        // connection or has already ended.
        while ((got = recv(fd_, bytes, sizeof bytes, 0)) > 0)
            text.append(bytes, static_cast<std::size_t>(got));
        return text;
    }

private:
    int fd_ = -1;
};

// Boards and clients share one private runtime folder through env_, so a client finds the boards
// of its own test and no others on the machine.
class Remote : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = dir_.path() / "run";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        // No sequencer, whatever the machine has: the status reads the same everywhere.
        env_ = {
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"SONIKEYS_MIDI",   "none"           },
        };
        dir_.write_driver();
        // The first line is the bank's name, which the status texts repeat. The sounds begin at
        // the third line: BEEP.VOC is on key a and LOOP.VOC on key b.
        dir_.write("SOUND.1",
                   bank_file({"Test sounds", "", "BEEP.VOC;Half a second", "LOOP.VOC;Endless"}));
        dir_.write("BEEP.VOC", square_wave_voc(0.5));
        dir_.write("LOOP.VOC", endless_square_wave_voc(0.2));
    }

    // The folder is a parameter so that a test can run boards in different folders side by side.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<PtyHarness> start_board(const ScratchDir &in) {
        auto term = std::make_unique<PtyHarness>(sonikeys(in, {"/B1"}, env_));
        EXPECT_TRUE(wait_for_board(*term)) << term->dump();
        // The socket is made before the board is drawn.
        EXPECT_TRUE(
            term->wait_until([&](const PtyHarness &) { return socket_of(*term).has_value(); }));
        return term;
    }
    // The socket is named by the board's process id: process 4242 has sonikeys/4242.sock under the
    // runtime folder. A file that exists proves no living board, since a killed one leaves it
    // behind.
    std::optional<std::string> socket_of(const PtyHarness &term) const {
        const auto path = runtime_ / "sonikeys" / (std::to_string(term.pid()) + ".sock");
        if (!std::filesystem::exists(path))
            return std::nullopt;
        return path.string();
    }
    PipedRun client(std::vector<std::string> args) const {
        return run_piped(sonikeys(dir_, std::move(args), env_), "");
    }

    ScratchDir dir_;
    std::filesystem::path runtime_;
    std::map<std::string, std::string> env_;
};

TEST_F(Remote, SendPlaysTheSlotAndStatusAndListTellWhatPlays) {
    auto term = start_board(dir_);
    const PipedRun sent = client({"--send", "b"});
    ASSERT_TRUE(sent.status);
    EXPECT_EQ(sent.status->code, 0) << sent.err;
    // The notice must be there before the queries start, or the status could still say stopped.
    // The loop never ends by itself, so all the cases below see the same state.
    ASSERT_TRUE(term->wait_for_text(playing_notice("LOOP.VOC"))) << term->dump();

    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string pid = std::to_string(term->pid());
    // The board is expected to report its folder with symbolic links resolved, so the expected
    // text is built from the canonical path.
    const std::string where = std::filesystem::canonical(dir_.path()).string();
    // One board answers in every form: plain, JSON, as a list, and chosen with --to by process id
    // or by folder.
    const std::vector<Case> cases = {
        {{"--status"},                               "bank 1 \"Test sounds\": repeating b LOOP.VOC\n"            },
        {{"--status", "--json"},
         "{\"pid\":" + pid + ",\"directory\":\"" + where +
             "\",\"bank\":1,\"bank_name\":\"Test sounds\",\"state\":\"repeating\",\"key\":\"b\","
             "\"file\":\"LOOP.VOC\",\"recording\":false,\"midi\":\"off: SONIKEYS_MIDI is "
             "none\"}\n"                                                                                         },
        {{"--list"},                                 pid + "\t" + where + "\tbank 1 \"Test sounds\"\trepeating\n"},
        {{"--status", "--to", pid},                  "bank 1 \"Test sounds\": repeating b LOOP.VOC\n"            },
        {{"--status", "--to", dir_.path().string()},
         "bank 1 \"Test sounds\": repeating b LOOP.VOC\n"                                                        },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const PipedRun run = client(c.args);
        ASSERT_TRUE(run.status);
        EXPECT_EQ(run.status->code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // Several keys in order, and a key that answers nothing: Space stops the sound.
    EXPECT_EQ(client({"--send", "a SPACE"}).status->code, 0);
    EXPECT_TRUE(term->wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }))
        << term->dump();
}

TEST_F(Remote, BadCommandsAndMissingBoardsGetOneLineAndTheirOwnExitCode) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    constexpr int Usage = 64;
    constexpr int NoBoard = 75;
    // clang-format off
    const std::vector<Case> without_board = {
        {"no board", {"--send", "a"}, NoBoard, "sonikeys: no board is running\n"},
        {"unknown name before anything is sent", {"--send", "a ESC"}, Usage,
         "sonikeys: unknown key name \"ESC\" (keys: a-w A-W SPACE ENTER BKSPC TAB F1-F10 "
         "CTRL-F1 0-9)\n"},
        {"a letter past w", {"--send", "x"}, Usage, "sonikeys: unknown key name \"x\""},
        {"no keys", {"--send", " "}, Usage, "sonikeys: --send needs at least one key name\n"},
        {"--send without keys", {"--send"}, Usage, "sonikeys: --send needs a value\n"},
        {"--json alone", {"--json"}, Usage,
         "sonikeys: give one of --send KEYS, --status and --list\n"},
        {"--json with --send", {"--send", "a", "--json"}, Usage,
         "sonikeys: --json and --follow go with --status\n"},
        {"a DOS option beside", {"--status", "/B1"}, Usage,
         "sonikeys: \"/B1\" cannot go with --send, --status or --list\n"},
        {"--list with none", {"--list"}, 0, ""},
    };
    // clang-format on
    for (const Case &c : without_board) {
        // No board runs during this loop. That "a ESC" ends with Usage and not NoBoard shows that
        // the key names are checked before a board is looked for.
        SCOPED_TRACE(c.what);
        const PipedRun run = client(c.args);
        ASSERT_TRUE(run.status);
        EXPECT_EQ(run.status->code, c.code);
        // Only the beginning is compared, so a case may give just the start of a long message, as
        // "a letter past w" does.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        // The first newline must also be the last character, which means exactly one line: "abc\n"
        // has size 4 and its newline at 3. An empty error text has no newline at all.
        EXPECT_EQ(run.err.find('\n'), run.err.empty() ? std::string::npos : run.err.size() - 1);
    }
    auto term = start_board(dir_);
    // A board is running now, but process 1 is not it: the client must name the target it missed
    // and not fall back to the board that exists.
    const PipedRun run = client({"--send", "a", "--to", "1"});
    EXPECT_EQ(run.status->code, 75);
    EXPECT_EQ(run.err, "sonikeys: no board is running as 1\n");
}

TEST_F(Remote, AFolderOthersMayEnterIsRefusedAndTheBoardRunsWithoutIt) {
    const auto folder = runtime_ / "sonikeys";
    // The folder is made before the board starts, so the board finds it with this mode. The
    // message below quotes 755, so the umask has to leave these bits alone, as 022 does.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // start_board would not do here: it waits for a socket, and this board must not make one.
    PtyHarness term(sonikeys(dir_, {"/B1"}, env_));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    const PipedRun run = client({"--send", "a"});
    EXPECT_EQ(run.status->code, 77);
    EXPECT_TRUE(contains(run.err, "may be entered by other users (mode 755, wanted 700)"))
        << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    term.send("a");
    EXPECT_TRUE(term.wait_for_text(playing_notice("BEEP.VOC"))) << term.dump();
}

TEST_F(Remote, TheSocketOfAKilledBoardIsReplacedAndTheLastStartedBoardIsTheDefault) {
    ScratchDir other;
    other.write_driver();
    other.write("SOUND.1", bank_file({"Other", "", "BEEP.VOC;beep"}));
    other.write("BEEP.VOC", square_wave_voc(0.5));
    auto killed = start_board(other);
    const std::string killed_socket = *socket_of(*killed);
    // SIGKILL cannot be caught, so the board gets no chance to remove its socket.
    killed->signal(SIGKILL);
    ASSERT_TRUE(killed->wait_exit());
    ASSERT_TRUE(std::filesystem::exists(killed_socket)); // nobody removed it
    // The socket file is there but nobody listens on it, which must count as no board running.
    EXPECT_EQ(client({"--send", "a"}).status->code, 75);

    auto first = start_board(other);
    // Socket names differ by process id, so the new board does not simply write over the old file;
    // it has to remove it.
    EXPECT_FALSE(std::filesystem::exists(killed_socket));
    auto last = start_board(dir_);
    EXPECT_EQ(client({"--status"}).out, "bank 1 \"Test sounds\": stopped\n");
    EXPECT_EQ(client({"--status", "--to", std::to_string(first->pid())}).out,
              "bank 1 \"Other\": stopped\n");
    // The killed board ran in this folder too, so the folder must lead to the living one.
    EXPECT_EQ(client({"--send", "a", "--to", other.path().string()}).status->code, 0);
    EXPECT_TRUE(first->wait_for_text(playing_notice("BEEP.VOC"))) << first->dump();
    // Looked at only after the first board has shown its notice, when a key sent to the wrong
    // board would have had time to show as well.
    EXPECT_FALSE(last->screen_contains("Playing sound"));
    const std::string list = client({"--list"}).out;
    // One line for each living board, first and last; the killed one must not be listed.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2) << list;
}

TEST_F(Remote, FollowPrintsALineAtEveryChangeAndAnIdleBoardStillSleeps) {
    auto term = start_board(dir_);
    Peer follower(*socket_of(*term));
    ASSERT_TRUE(follower.ok());
    ASSERT_TRUE(follower.write_all("FOLLOW\n"));
    // With a follower and the socket listening the key loop still sleeps: no timer wakes it.
    const std::string task =
        "/proc/" + std::to_string(term->pid()) + "/task/" + std::to_string(term->pid()) + "/status";
    // Lets the work of starting up and of the new follower settle before the first count.
    term->pump(300ms);
    // This count rises each time the main thread goes to sleep and has to be woken. A timer of 50
    // ms would add about 20 in the second measured, far over the 2 allowed.
    const auto before = proc_field(task, "voluntary_ctxt_switches");
    term->pump(1s);
    const auto after = proc_field(task, "voluntary_ctxt_switches");
    ASSERT_TRUE(before && after);
    EXPECT_LE(*after - *before, 2) << "wake-ups of the key loop in a second of idling";

    EXPECT_EQ(client({"--send", "b"}).status->code, 0);
    ASSERT_TRUE(term->wait_for_text(playing_notice("LOOP.VOC")));
    EXPECT_EQ(client({"--send", "SPACE"}).status->code, 0);
    ASSERT_TRUE(term->wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }));
    term->send("\x1b");
    ASSERT_TRUE(term->wait_exit());
    // Read only after the board has ended: the connection stays open as long as it follows, and
    // reading to the end would wait for that.
    const std::string lines = follower.read_to_end();
    EXPECT_TRUE(lines.rfind("STATUS ", 0) == 0) << lines;
    EXPECT_TRUE(contains(lines, "\trepeating\tb\tLOOP.VOC\t")) << lines;
    // The search starts at the repeating state because the first status line, sent before a sound
    // played, may already say stopped.
    EXPECT_TRUE(contains(lines.substr(lines.find("repeating")), "\tstopped\t")) << lines;
}

TEST_F(Remote, BadInputNeverHurtsTheBoardNorItsKeysNorTheMacroFile) {
    auto term = start_board(dir_);
    const std::string path = *socket_of(*term);
    const std::string status_file = "/proc/" + std::to_string(term->pid()) + "/status";
    // A recording under way: the flood below must neither end it wrongly nor lose it.
    term->press(Key::Home);
    term->send("4");
    ASSERT_TRUE(term->wait_for_text("RECORDING MACRO ..."));
    const auto rss_before = proc_field(status_file, "VmRSS");

    struct Case {
        const char *what;
        std::string bytes;
        std::string answer; // what the board answers before it closes
    };
    // The 1 MB message has no newline, so the board has to refuse it by its length, without
    // waiting for the end of the line.
    const std::vector<Case> cases = {
        {"garbage",             "\x01\x02 hello\n",  "ERR unknown request\n"          },
        {"an unknown key name", "SEND a ESC\n",      "ERR unknown key name \"ESC\"\n" },
        {"ESC by its byte",     "SEND \x1b\n",       "ERR unknown key name \"\x1b\"\n"},
        {"a message of 1 MB",   std::string(1 << 20, 'x'),                              "ERR request too long\n"},
        {"half a message, and the peer dies",                     "SEND a",      ""          },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer(path);
        ASSERT_TRUE(peer.ok());
        peer.write_all(c.bytes); // the board may close before a long message is all sent
        // Nothing is read for the half message; leaving the scope closes the connection in the
        // middle of the request, which is the case meant.
        if (c.answer.empty())
            continue;
        EXPECT_EQ(peer.read_to_end(), c.answer);
    }
    {
        // A thousand peers that connect and never write: the board keeps a bounded number
        // of them and still serves a new one.
        std::vector<std::unique_ptr<Peer>> idle;
        for (int i = 0; i < 1000; ++i) {
            idle.push_back(std::make_unique<Peer>(path));
            if (!idle.back()->ok()) {
                idle.pop_back();
                break;
            }
        }
        EXPECT_GE(idle.size(), 500u); // the descriptors this test may open
        // Asked while the idle peers are still connected; they close only at the end of this
        // block.
        EXPECT_EQ(client({"--status"}).status->code, 0);
    }
    // A flood of 100,000 keys, in requests as long as the board takes: what does not fit in
    // its queue is refused whole with "busy", the rest plays.
    std::string request = "SEND";
    // Each request is 4 + 2000 * 2 + 1 = 4005 bytes and holds 2000 keys, so the 50 requests below
    // make the 100,000.
    for (int i = 0; i < 2000; ++i)
        request += " a";
    request += "\n";
    int taken = 0;
    int busy = 0;
    for (int i = 0; i < 50; ++i) {
        Peer peer(path);
        ASSERT_TRUE(peer.write_all(request));
        const std::string answer = peer.read_to_end();
        taken += answer == "OK\n";
        busy += answer.rfind("ERR busy", 0) == 0;
    }
    // Every request must get one of the two answers. Any other, an empty one included, is counted
    // in neither and makes the sum fall short.
    EXPECT_EQ(taken + busy, 50);
    EXPECT_GE(taken, 1);
    // Eight keys fill the recording, which is then saved.
    EXPECT_TRUE(term->wait_until([&](const PtyHarness &) {
        return contains(dir_.read("SONIKEYS.MAC"), "4 a:");
    })) << term->dump();
    // The terminal's keys still work once the queue has drained.
    EXPECT_TRUE(term->wait_until([&](const PtyHarness &) {
        // While the queue is full the client fails and the next round tries again. Once taken, the
        // b may still stand behind queued keys, so the notice gets a short wait and the round is
        // repeated if it does not come.
        return client({"--send", "b"}).status->code == 0 &&
               term->wait_for_text(playing_notice("LOOP.VOC"), 200ms);
    })) << term->dump();
    term->send(" ");
    EXPECT_TRUE(term->wait_until([](const PtyHarness &t) { return t.row_text(25).empty(); }));
    const auto rss_after = proc_field(status_file, "VmRSS");
    ASSERT_TRUE(rss_before && rss_after);
    // AddressSanitizer keeps freed memory in quarantine: growth is judged without it only.
    if (!built_with_address_sanitizer) {
        EXPECT_LT(*rss_after - *rss_before, 8192) << "kB of memory grown";
    }
    // One ESC is enough because the loop was stopped above; with a sound playing, the first would
    // only stop the sound.
    term->send("\x1b");
    EXPECT_EQ(term->wait_exit()->code, 0);
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

TEST_F(Remote, MidiLearnOnABoardWithoutMidiSaysWhyAndTheBoardGoesOn) {
    auto term = start_board(dir_);
    term->send("\x1bm"); // Alt-M as a terminal that sends Alt as an ESC prefix
    EXPECT_TRUE(term->wait_for_text("No MIDI: SONIKEYS_MIDI is none")) << term->dump();
    // The key must play its sound as usual and not be taken as part of a learning step that could
    // not begin.
    term->send("a");
    EXPECT_TRUE(term->wait_for_text(playing_notice("BEEP.VOC"))) << term->dump();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "SONIKEYS.MAP"));
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// Where the sequencer cannot be opened (this machine has no /dev/snd), alsa-lib reports it on
// standard error, which is the board's own screen.
TEST(NoSequencer, AlsaLibSaysNothingOnTheBoardsScreen) {
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has a sequencer";
    ScratchDir dir;
    dir.write_driver();
    // No environment is passed, unlike in Remote, where SONIKEYS_MIDI is none: this board has to
    // go as far as trying the sequencer.
    PtyHarness term(sonikeys(dir));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();
    term.send("\x1bm");
    ASSERT_TRUE(term.wait_for_text("No MIDI: no ALSA sequencer (/dev/snd/seq: No such file or "
                                   "directory)"))
        << term.dump();
    // The whole output is searched, not the present screen, so a line that a later redraw covered
    // would still be found.
    EXPECT_EQ(term.output().find("ALSA lib"), std::string::npos);
    term.send("\x1b");
    EXPECT_EQ(term.wait_exit()->code, 0);
}

} // namespace
} // namespace e2e
