// Builds the stand-ins of the old platform on Linux and hands them to the board.
#include "base/program_state.h"
#include "base/system.h"
#include "control/command_line.h"
#include "control/fatal_error.h"
#include "control/key_loop.h"
#include "control/startup.h"
#include "host/exit_chain.h"
#include "host/heap_arena.h"
#include "host/linux/audio_back_end.h"
#include "host/linux/control_client.h"
#include "host/linux/control_folder.h"
#include "host/linux/control_server.h"
#include "host/linux/host_environment.h"
#include "host/linux/midi_input.h"
#include "host/linux/posix_file_system.h"
#include "host/linux/terminal.h"
#include "host/system_clock.h"
#include "macro/macro_book.h"
#include "macro/macro_player.h"
#include "remote/board_status.h"
#include "remote/midi_map_file.h"
#include "screen/text_console.h"
#include "voice/driver_port.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    // Exit codes are the board's answer to a batch file: a reader of standard output that
    // has gone (`sonikeys /? | true`) must not turn them into a death by SIGPIPE. Writes
    // there then fail quietly.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("SONIKEYS " SONIKEYS_VERSION);
        return 0;
    }
    const control::ClientParse client = control::parse_client_command(args);
    if (client.is_client && !client.error.empty()) {
        std::fprintf(stderr, "sonikeys: %s\n", client.error.c_str());
        return remote::ClientUsageError;
    }
    if (client.is_client)
        return host::run_client(client.command, stdout, stderr);
    const std::optional<std::size_t> memory_bytes = host::emulated_memory_bytes();
    if (!memory_bytes)
        return host::BadSettingExitCode;
    auto state = std::make_unique<base::ProgramState>();
    screen::TextConsole console;
    host::Terminal terminal(console);
    console.attach_keyboard(&terminal);
    host::HeapArena heap(*memory_bytes);
    host::ExitChain exit_chain;
    host::PosixFileSystem files;
    host::SystemClock clock;
    macro::MacroBook macro_book;
    macro::MacroPlayer macro_player;
    // The audio thread wakes the key loop whenever the status word changes.
    host::BoardAudio audio = host::make_board_audio([&terminal] { terminal.wake(); });
    std::unique_ptr<voice::DriverPort> driver = std::move(audio.driver);
    terminal.set_idle_probe([&state] { return state->VOCSTATUSWORD.load() == 0; });
    // With standard input or output redirected, the board still draws on the terminal.
    terminal.use_controlling_terminal("/dev/tty");

    base::System sys{*state, console, heap,       exit_chain,  files,
                     clock,  *driver, macro_book, macro_player};
    int code = 0;
    std::string report;
    terminal.start();
    // The outside key sources are opened after the terminal has looked whether standard input
    // is closed, whose number they would take. Keys from MIDI pads; without a sequencer, none.
    host::MidiInput midi(std::getenv("SONIKEYS_MIDI"), remote::load_midi_map(sys));
    sys.midi = &midi;
    if (midi.descriptor() >= 0)
        terminal.add_key_source(midi);
    // Keys from `sonikeys --send`; a board whose folder is not private runs without it.
    const remote::BoardStatus identity = host::board_identity();
    std::unique_ptr<host::ControlServer> control_server;
    if (const host::ControlFolder folder = host::find_control_folder(true);
        folder.exists && folder.problem.empty())
        control_server = host::ControlServer::open(folder.path, [&sys, &identity, &midi] {
            remote::BoardStatus status = identity;
            remote::read_board_status(sys, status);
            status.midi = midi.status_text();
            return remote::encode_status(status);
        });
    if (control_server)
        terminal.add_key_source(*control_server);
    terminal.set_cannot_show_handler(
        [&exit_chain] { exit_chain.halt(host::CannotShowBoardExitCode); });
    terminal.set_unseen_escape_handler([&sys] { control::quit_unseen_board(sys); });
    try {
        control::run_program(sys, args);
    } catch (const host::ProgramHalt &halt) {
        code = halt.code;
        report = halt.report;
    }
    screen::TextConsole record;
    const bool mended = control::write_parameter_error_record(args, console, record);
    terminal.finish(state->STOPSCREEN, mended ? &record : nullptr);
    // Report 1000 speaks of a card; the shell also learns which device failed, and how.
    const std::string device_failure = code == control::NoCard ? audio.open_failure() : "";
    driver.reset();
    if (!report.empty())
        std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(terminal.end_note().c_str(), stderr);
    std::fputs(device_failure.c_str(), stderr);
    return code & 0xFF;
}
