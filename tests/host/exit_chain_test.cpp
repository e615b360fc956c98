#include "host/exit_chain.h"

#include <gtest/gtest.h>

namespace {

int end_program(host::ExitChain &chain, int code) {
    try {
        chain.halt(code);
    } catch (const host::ProgramHalt &halt) {
        return halt.code;
    }
    ADD_FAILURE() << "halt() returned";
    return -1;
}

TEST(ExitChain, RunsOnceHoweverOftenTheProgramEndsAndTheLastCodeCounts) {
    host::ExitChain chain;
    int runs = 0;
    // A procedure that ends the program again, as a run-time error while ending would.
    chain.exit_proc = [&] {
        ++runs;
        chain.halt(9);
    };
    EXPECT_EQ(end_program(chain, 3), 9);
    EXPECT_EQ(runs, 1);

    // An end after the end starts no procedure, not even one put in force since.
    chain.exit_proc = [&] { ++runs; };
    EXPECT_EQ(end_program(chain, 4), 4);
    EXPECT_EQ(runs, 1);
}

} // namespace
