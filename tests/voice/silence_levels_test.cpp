/*
 * Checks two pure functions by table: silence_for picks the kind of silence for a device, and
 * silence_levels turns that kind into amounts for a given step and ring size.
 */
#include "voice/stream/silence_levels.h"

#include <gtest/gtest.h>

namespace {

using voice::Silence;
using voice::SilenceLevels;

TEST(SilenceLevels, EachDeviceKindKeepsItsOwnSilence) {
    struct Case {
        const char *what;
        bool takes_back;
        bool ring_comes_back;
        Silence learned;
        Silence expected;
    };
    // In the first two cases learned differs from expected, so an answer that merely passed it on
    // would fail. Where takes_back is false, learned decides alone, whatever ring_comes_back says.
    const Case cases[] = {
        {"a device that gives its whole ring back keeps it full", true,  true,  Silence::Short,
         Silence::FullRing                                                                                          },
        {"one that gives back part of it, two steps",             true,  false, Silence::FullRing,
         Silence::TwoSteps                                                                                          },
        {"one that cannot, what it has shown it needs",           false, true,  Silence::Short,
         Silence::Short                                                                                             },
        {"",                                                      false, false, Silence::TwoSteps, Silence::TwoSteps},
        {"",                                                      false, true,  Silence::FullRing, Silence::FullRing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(voice::silence_for(c.takes_back, c.ring_comes_back, c.learned), c.expected);
    }
}

TEST(SilenceLevels, TargetsLowMarksAndWaitsInStepsOfTheRing) {
    struct Case {
        const char *what;
        Silence kind;
        std::size_t step;
        std::size_t buffer;
        // Target, low mark and wait, in that order. Short gives 240 + 240 / 8 = 270 with a wait of
        // 120; a step of 5 adds 5 / 8 = 0 and waits 2. Two steps of 480 make 960, held to the
        // ring's 720. The low mark is one step but at most half the ring: 360 of 720, 150 of 300.
        SilenceLevels expected;
    };
    const Case cases[] = {
        {"a step and an eighth, looked at every half step",
         Silence::Short,
         240,                                                                       960,
         {270, 240, 120}                                                                              },
        {"two steps, looked at once one is left",           Silence::TwoSteps, 240, 960, {480, 240, 0}},
        {"the whole ring",                                  Silence::FullRing, 240, 960, {960, 240, 0}},
        {"no more than the ring",                           Silence::TwoSteps, 480, 720, {720, 360, 0}},
        {"a short ring's low mark is half of it",           Silence::FullRing, 240, 300, {300, 150, 0}},
        {"a step that is no whole number of eighths",       Silence::Short,    5,   960, {5, 5, 2}    },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(voice::silence_levels(c.kind, c.step, c.buffer), c.expected);
    }
}

} // namespace
