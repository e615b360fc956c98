#include "voice/stream/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// The old sound's fade and the new sound's start have gains that add to one: the new one
// rises as the old falls, across as many writes as it takes, and is untouched after.
TEST(Envelope, ACutCrossfadesTheOldSoundIntoTheNewAcrossWritesOrWritesItsFadeAlone) {
    voice::Envelope envelope(4, 1);
    const Samples old{500, 500, 500, 500, 500, 500};
    envelope.keep_fade(old);
    EXPECT_EQ(envelope.fading_frames(), 4u) << "no more than a ramp is kept";
    Samples first(3, 1000);
    envelope.crossfade_into(first);
    EXPECT_EQ(first, (Samples{600, 700, 800}));
    Samples second(3, 1000);
    envelope.crossfade_into(second);
    EXPECT_EQ(second, (Samples{900, 1000, 1000}));
    EXPECT_FALSE(envelope.crossfading());
    EXPECT_EQ(envelope.fading_frames(), 0u);

    envelope.keep_fade(old);
    EXPECT_EQ(envelope.take_fade().size(), 4u);
    EXPECT_EQ(envelope.fading_frames(), 0u);
    EXPECT_FALSE(envelope.crossfading()) << "after a fade written alone the next sound is whole";
    EXPECT_TRUE(envelope.take_fade().empty()) << "written once";

    envelope.keep_fade({});
    EXPECT_FALSE(envelope.crossfading()) << "nothing to fade from";
}

// Whatever the two levels, no frame of a crossfade is louder than the louder sound.
TEST(Envelope, ACrossfadeIsNeverLouderThanTheLouderSound) {
    const std::int16_t levels[] = {32767, -32768, 31128, -31128, 20000, 1, 0};
    for (const std::size_t ramp : {1u, 7u, 240u}) {
        for (const std::int16_t old_level : levels) {
            for (const std::int16_t new_level : levels) {
                SCOPED_TRACE(std::to_string(ramp) + " frames, " + std::to_string(old_level) +
                             " to " + std::to_string(new_level));
                voice::Envelope envelope(ramp, 2);
                envelope.keep_fade(Samples(2 * ramp, old_level));
                Samples out(2 * ramp, new_level);
                envelope.crossfade_into(out);
                const int louder = std::max(std::abs(int(old_level)), std::abs(int(new_level)));
                for (const std::int16_t sample : out)
                    ASSERT_LE(std::abs(int(sample)), louder);
            }
        }
    }
}

} // namespace
