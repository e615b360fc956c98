// The old platform's program end: an exit code, then the chain of exit procedures, each run
// once, newest first, as each one puts back the procedure it displaced. The end unwinds to
// main as a ProgramHalt, which restores the terminal and hands the code to the shell.
#pragma once

#include <functional>
#include <string>

namespace host {

using ExitProcedure = std::function<void()>;

struct ProgramHalt {
    int code;
    // Text for standard output once the terminal is restored (a run-time error report).
    std::string report;
};

class ExitChain {
public:
    // The exit procedure in force; an exit procedure puts its predecessor back here.
    ExitProcedure exit_proc;

    [[noreturn]] void halt(int code, std::string report = {});

private:
    bool halted_ = false;
    int exit_code_ = 0;
};

} // namespace host
