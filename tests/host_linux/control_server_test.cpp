/*
 * Checks by user number whom the control server answers: a peer with the board's own number, or 0,
 * which is root.
 */
#include "host/linux/control_server.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlServer, OnlyTheBoardsOwnUserAndRootAreServed) {
    struct Case {
        std::uint32_t peer;
        std::uint32_t own;
        bool served;
    };
    // The rule is not symmetric: 0 may reach a board run by 1000, but 1000 may not reach one run
    // by 0.
    const Case cases[] = {
        {1000,  1000, true },
        {0,     1000, true },
        {1001,  1000, false},
        {0,     0,    true },
        {1000,  0,    false},
        {65534, 1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.peer) + " to " + std::to_string(c.own));
        EXPECT_EQ(host::peer_allowed(c.peer, c.own), c.served);
    }
}

} // namespace
