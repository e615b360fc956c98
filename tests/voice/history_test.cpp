/*
 * Checks the ring of recent frames by appending numbered samples and taking the newest back. Each
 * sample's value is its position in the whole stream, so a lost, repeated or misplaced one shows
 * in a plain comparison.
 */
#include "voice/stream/frame_history.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

Samples run(std::int16_t from, std::size_t count) {
    Samples out(count);
    std::iota(out.begin(), out.end(), from);
    return out;
}

// The frames written lately, which a drop gives back when the device could not keep them.
TEST(History, KeepsTheNewestFramesAcrossTheRingsEnd) {
    struct Case {
        const char *what;
        std::vector<std::size_t> appends; // samples in each append, numbered on from 0
        std::size_t taken;
    };
    const Case cases[] = {
        {"fits",                            {4, 2},          6},
        {"wraps once",                      {6, 5},          8},
        {"one append larger than the ring", {3, 20},         8},
        {"many small ones",                 {3, 3, 3, 3, 3}, 8},
        {"takes part",                      {7, 7},          3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        voice::History history(4, 2); // 8 samples
        std::size_t next = 0;
        for (std::size_t count : c.appends) {
            history.append(run(static_cast<std::int16_t>(next), count));
            next += count;
        }
        Samples out(c.taken);
        history.take_newest(out);
        EXPECT_EQ(out, run(static_cast<std::int16_t>(next - c.taken), c.taken));
        // The ring never holds more than 8 samples, and a take removes what it returns. After 11
        // samples, a take of 8 leaves 0 frames; after 14, a take of 3 leaves (8 - 3) / 2 = 2
        // frames, the odd sample being rounded away.
        EXPECT_EQ(history.frames(), (std::min<std::size_t>(next, 8) - c.taken) / 2);
    }
}

TEST(History, AnEmptyRingTakesNothing) {
    voice::History history;
    history.append(run(0, 5));
    EXPECT_EQ(history.frames(), 0u);
}

} // namespace
