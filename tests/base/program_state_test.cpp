#include "base/program_state.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The keys of the sound slots, at their edges, and the keys that name none.
TEST(SoundSlot, EachLetterNamesItsSlotAndOtherKeysNone) {
    struct Case {
        std::uint8_t key;
        int slot;
    };
    const Case cases[] = {
        {'a', 1 },
        {'w', 23},
        {'A', 24},
        {'W', 46},
        {'x', 0 },
        {'X', 0 },
        {'`', 0 },
        {'@', 0 },
        {'0', 0 },
        {0,   0 },
        {255, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(base::slot_for_key(c.key), c.slot);
        if (c.slot != 0) {
            base::ProgramState state;
            state.SOUNDNUMBER = c.key;
            EXPECT_EQ(base::CONVSN(state), c.slot);
        }
    }
}

// CONVSN keeps the old 8-bit arithmetic for a key that names no slot: such a key is taken
// as an upper-case letter.
TEST(SoundSlot, ConvsnOfAKeyThatNamesNoSlotIsTheOldArithmetic) {
    struct Case {
        std::uint8_t key;
        std::uint8_t slot;
    };
    const Case cases[] = {
        {'x',             79 },
        {'0',             7  },
        {base::NoKey,     216},
        {base::EscapeKey, 242},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        base::ProgramState state;
        state.SOUNDNUMBER = c.key;
        EXPECT_EQ(base::CONVSN(state), c.slot);
    }
}

} // namespace
