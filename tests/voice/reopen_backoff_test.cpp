/*
 * Takes the wait between tries through failures and successes on made-up times, so that no test
 * has to sleep.
 */
#include "voice/stream/reopen_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using voice::ReopenBackoff;

TEST(ReopenBackoff, TriesAtOnceThenDoublesTheWaitUpToTwoSecondsUntilASoundPlaysOut) {
    struct Step {
        enum { Fail, Prove } what;
        std::chrono::milliseconds wait_after; // until the next try, from the moment of the step
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    };
    // The waits double from 20 ms to 1280; the next would be 2560 and is held at 2000.
    const Case cases[] = {
        {"the first failure is tried again at once", {{Step::Fail, 0ms}}                },
        {"then 20 ms, doubling",
         {{Step::Fail, 0ms}, {Step::Fail, 20ms}, {Step::Fail, 40ms}, {Step::Fail, 80ms}}},
        {"never more than two seconds",
         {{Step::Fail, 0ms},
          {Step::Fail, 20ms},
          {Step::Fail, 40ms},
          {Step::Fail, 80ms},
          {Step::Fail, 160ms},
          {Step::Fail, 320ms},
          {Step::Fail, 640ms},
          {Step::Fail, 1280ms},
          {Step::Fail, 2000ms},
          {Step::Fail, 2000ms}}                                                         },
        {"a sound played out starts it afresh",
         {{Step::Fail, 0ms}, {Step::Fail, 20ms}, {Step::Prove, 0ms}, {Step::Fail, 0ms}} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReopenBackoff backoff;
        auto now = ReopenBackoff::Clock::time_point{} + 1h;
        for (const Step &step : c.steps) {
            // A second passes before each step, less than the longest waits. A failure that comes
            // while such a wait still runs starts a new one, counted in full from its own moment.
            now += 1s;
            if (step.what == Step::Fail)
                backoff.failed(now);
            else
                backoff.proven();
            EXPECT_EQ(backoff.wait(now), step.wait_after);
            EXPECT_EQ(backoff.due(now), step.wait_after == 0ms);
            // The limit itself counts: a try is due at the exact moment the wait ends, not only
            // after it.
            EXPECT_TRUE(backoff.due(now + step.wait_after));
        }
    }
}

} // namespace
