#include "host/exit_chain.h"

#include <utility>

namespace host {

void ExitChain::halt(int code, std::string report) {
    // A procedure that ends the program again only records the newer code, as on DOS.
    exit_code_ = code;
    if (!halted_) {
        halted_ = true;
        while (exit_proc) {
            ExitProcedure procedure = std::move(exit_proc);
            exit_proc = nullptr;
            procedure();
        }
    }
    throw ProgramHalt{exit_code_, std::move(report)};
}

} // namespace host
