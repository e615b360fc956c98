#include "voice/stream/envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// A ramp of N frames goes from N/(N+1) to 1/(N+1) of full (or back up): the frames beside it,
// at full and at none, differ from its ends by a step of 1/(N+1).
TEST(Envelope, RampsEndOneStepFromFullAndFromNone) {
    struct Case {
        std::size_t ramp_frames;
        std::int16_t level;
    };
    const Case cases[] = {
        {1,   30000 },
        {4,   30000 },
        {240, 30000 },
        {240, -30000}
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ramp_frames);
        const voice::Envelope envelope(c.ramp_frames, 2);
        const double step = c.level / double(c.ramp_frames + 1);
        Samples down(2 * (c.ramp_frames + 2), c.level);
        envelope.fade_out(down);
        EXPECT_NEAR(down[0], c.level - step, 1) << "first frame of the fade out";
        EXPECT_NEAR(down[2 * c.ramp_frames - 1], step, 1) << "last frame of it";
        EXPECT_EQ(down[2 * c.ramp_frames], c.level) << "the ramp is ramp_frames long";
        Samples up(2 * (c.ramp_frames + 2), c.level);
        envelope.fade_in(up);
        EXPECT_NEAR(up[1], step, 1) << "first frame of the fade in";
        EXPECT_NEAR(up[2 * c.ramp_frames - 2], c.level - step, 1) << "last frame of it";
    }
}

TEST(Envelope, AKeptFadeIsMixedOnceAcrossWritesOrWrittenAlone) {
    voice::Envelope envelope(4, 1);
    const Samples old{500, 500, 500, 500, 500, 500};
    envelope.keep_fade(old);
    EXPECT_EQ(envelope.fading_frames(), 4u) << "no more than a ramp is kept";
    Samples first(3, 0);
    EXPECT_EQ(envelope.mix_fade_into(first), 3u);
    EXPECT_EQ(first, (Samples{400, 300, 200}));
    Samples second(3, 0);
    EXPECT_EQ(envelope.mix_fade_into(second), 1u);
    EXPECT_EQ(second, (Samples{100, 0, 0}));
    EXPECT_EQ(envelope.fading_frames(), 0u);

    envelope.keep_fade(old);
    EXPECT_EQ(envelope.take_fade().size(), 4u);
    EXPECT_EQ(envelope.fading_frames(), 0u);
    EXPECT_TRUE(envelope.take_fade().empty()) << "written once";
}

} // namespace
