/*
 * Runs short scripts of taking, giving back and tidying against the pool, with a factory that
 * numbers the resamplers it makes and a shared count of their resets. From the numbers the tests
 * can tell whether a take reused a resampler, made a new one or had to clear one first. Tidying
 * does one piece of work a call, clearing a used resampler or making one, so that a later take
 * finds it ready. The last test gives the pool a resampler that can change its rate and so can
 * stand in for a rate that has none yet.
 */
#include "voice/resampler_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A resampler that only answers which one it is.
class NamedResampler : public host::Resampler {
public:
    // The count is shared by all resamplers of a test and held by reference, so it has to outlive
    // the pool that owns them.
    NamedResampler(int made_as, int &resets) : id(made_as), resets_(resets) {}
    host::ResampleResult process(std::span<const std::int16_t>, std::span<std::int16_t>) override {
        return {};
    }
    std::size_t flush(std::span<std::int16_t>) override { return 0; }
    void reset() override { ++resets_; }

    const int id;

private:
    int &resets_;
};

// One step on the pool: take a resampler at a rate, give one back, or tidy once.
struct Op {
    enum Kind { Acquire, Release, Tidy } kind;
    std::uint32_t rate_hz = 0;
    std::string name; // a name for what Acquire got, which Release gives back
};

struct Expect {
    int made;        // resamplers made so far
    int resets;      // resets so far
    int id_acquired; // the resampler the last Acquire got (ids count from 1 as made); 0: none
};

Op take(std::uint32_t rate_hz, std::string name) {
    return {Op::Acquire, rate_hz, std::move(name)};
}
Op give(std::string name) {
    return {Op::Release, 0, std::move(name)};
}
Op tidy() {
    return {Op::Tidy, 0, {}};
}

// Plays the steps on a real pool and remembers under each name what a take returned, so that a
// later step can give back that same resampler.
class Pool {
public:
    // The factory counts up before it names, so ids start at 1 and 0 is left to mean that nothing
    // was acquired. It captures this, so the object has to stay where it was built.
    explicit Pool(std::size_t kept = voice::ResamplerPool::DefaultKept)
        : pool_([this](double, double,
                       unsigned) { return std::make_unique<NamedResampler>(++made, resets); },
                48000, 2, kept) {}

    int run(const Op &op) {
        switch (op.kind) {
        case Op::Acquire: {
            // The cast holds because the factory makes nothing but NamedResampler, and a null
            // pointer stays null through it.
            auto *got = static_cast<NamedResampler *>(pool_.acquire(op.rate_hz));
            held_[op.name] = got;
            return got != nullptr ? got->id : 0;
        }
        case Op::Release:
            // A name that was never taken makes at() throw, so a mistake in a script fails the
            // test instead of releasing null. The name stays in the map and is overwritten when it
            // is taken again.
            pool_.release(held_.at(op.name));
            return 0;
        case Op::Tidy:
            pool_.tidy_one();
            return 0;
        }
        return 0;
    }

    // Both counts are declared before pool_, so they are ready before the factory can run and
    // still there when the pool destroys its resamplers.
    int made = 0;
    int resets = 0;

private:
    voice::ResamplerPool pool_;
    std::map<std::string, NamedResampler *> held_;
};

TEST(ResamplerPool, ReusesKeepsASparePerRateAndEvictsTheLeastRecentlyUsed) {
    struct Case {
        const char *what;
        std::size_t kept;
        std::vector<Op> ops;
        Expect after_last;
    };
    // In "past its size the least recently used goes", 8000 gets 1 and 11025 gets 2. Taking 8000
    // again makes it the newer of the two, so 16000, which gets 3, pushes out 11025, and taking
    // that again makes 4. The three resets come from the three tidies. The next case ends with
    // 8000 instead and gets 1 back, with 3 made. The size counts rates, not resamplers: a rate may
    // hold two.
    const Case cases[] = {
        {"the first use of a rate makes one",                                8, {take(22050, "a")},                                                              {1, 0, 1}},
        {"a rate played again without tidying makes its spare",
         8,                                                                     {take(22050, "a"), give("a"), take(22050, "b")},
         {2, 0, 2}                                                                                                                                                        },
        {"once both are made the used one last taken is cleared and taken",
         8,                                                                     {take(22050, "a"), give("a"), take(22050, "b"), give("b"), take(22050, "c")},
         {2, 1, 2}                                                                                                                                                        },
        {"tidying clears the used one, which is taken next without a reset",
         8,                                                                     {take(22050, "a"), give("a"), tidy(), take(22050, "b")},
         {1, 1, 1}                                                                                                                                                        },
        {"tidying makes the spare of the rate in use",
         8,                                                                     {take(22050, "a"), tidy(), give("a"), take(22050, "b")},
         {2, 0, 2}                                                                                                                                                        },
        {"no more than two of one rate are made by tidying",
         8,                                                                     {take(22050, "a"), tidy(), tidy(), tidy(), give("a"), tidy(), take(22050, "b")},
         {2, 1, 1}                                                                                                                                                        },
        {"each rate has its own",                                            8, {take(22050, "a"), give("a"), take(11025, "b")},                                 {2, 0, 2}},
        {"past its size the least recently used goes",
         2,                                                                     {take(8000, "a"), give("a"), tidy(), take(11025, "b"), give("b"), tidy(), take(8000, "c"),
          give("c"), tidy(), take(16000, "d"), give("d"), take(11025, "e")},
         {4, 3, 4}                                                                                                                                                        },
        {"the one kept past its size is the one used last",
         2,                                                                     {take(8000, "a"), give("a"), tidy(), take(11025, "b"), give("b"), tidy(), take(8000, "c"),
          give("c"), tidy(), take(16000, "d"), give("d"), take(8000, "e")},
         {3, 3, 1}                                                                                                                                                        },
        {"one in use is never evicted",
         1,                                                                     {take(8000, "a"), take(11025, "b"), give("b"), take(11025, "c"), give("a"), tidy(),
          take(8000, "d")},
         {3, 1, 1}                                                                                                                                                        },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pool pool(c.kept);
        int last_acquired = 0;
        for (const Op &op : c.ops) {
            const int got = pool.run(op);
            // Release and Tidy return 0, which must not overwrite the id that the case is judged
            // by.
            if (op.kind == Op::Acquire)
                last_acquired = got;
        }
        EXPECT_EQ(pool.made, c.after_last.made);
        EXPECT_EQ(pool.resets, c.after_last.resets);
        EXPECT_EQ(last_acquired, c.after_last.id_acquired);
    }
}

TEST(ResamplerPool, TheDefaultSizeKeepsEightRatesAndEvictsTheNinthsOldest) {
    Pool pool;
    const std::uint32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100};
    // The tidy clears the resampler just given back. Without it, the next take of the same rate
    // would make the spare, and made would rise although nothing had been evicted.
    const auto play = [&pool](std::uint32_t rate_hz) {
        pool.run(take(rate_hz, "x"));
        pool.run(give("x"));
        pool.run(tidy());
    };
    for (std::uint32_t rate_hz : rates)
        play(rate_hz);
    // Playing the rates again in the same order leaves 8000 as the one used longest ago.
    for (std::uint32_t rate_hz : rates) {
        SCOPED_TRACE(rate_hz);
        const int made = pool.made;
        play(rate_hz);
        EXPECT_EQ(pool.made, made) << "eight rates fit";
    }
    play(96000);
    const int made = pool.made;
    // This has to come before 8000 is played: 96000 pushed out 8000 and left 11025 the oldest, so
    // bringing 8000 back first would evict 11025.
    play(11025);
    EXPECT_EQ(pool.made, made) << "a rate used recently stays";
    play(8000);
    EXPECT_EQ(pool.made, made + 1) << "the rate used longest ago was evicted";
}

TEST(ResamplerPool, NoFactoryOrAFactoryThatRefusesGivesNone) {
    // An empty factory must not be called, as calling an empty std::function throws; acquire
    // answers null instead.
    voice::ResamplerPool without({}, 48000, 2);
    EXPECT_EQ(without.acquire(22050), nullptr);
    voice::ResamplerPool refusing([](double, double, unsigned) { return nullptr; }, 48000, 2);
    EXPECT_EQ(refusing.acquire(22050), nullptr);
    // The refused rate leaves no work behind, so tidying reports that it did nothing.
    EXPECT_FALSE(refusing.tidy_one());
}

// A resampler that can take any rate, as the board's own for rates below the device's.
class RetunableResampler final : public NamedResampler {
public:
    using NamedResampler::NamedResampler;
    bool retune(double input_rate_hz) override {
        // The rate is noted even when it is then refused. 48000 itself is refused too, as only
        // rates below it are taken.
        tuned_to = input_rate_hz;
        return input_rate_hz < 48000;
    }
    double tuned_to = 0;
};

TEST(ResamplerPool, AStandInPlaysEachRatesFirstSoundWhileTidyingMakesTheRatesOwn) {
    int made = 0;
    int resets = 0;
    voice::ResamplerPool pool(
        [&](double, double, unsigned) {
            return std::make_unique<RetunableResampler>(++made, resets);
        },
        48000, 2);
    // Makes one resampler before any sound asks for it. The rate given here does not bind it, as
    // the first take retunes it to 22050.
    pool.prepare(24000);
    ASSERT_EQ(made, 1);
    auto *first = static_cast<RetunableResampler *>(pool.acquire(22050));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1) << "the stand-in";
    EXPECT_EQ(first->tuned_to, 22050);
    // Another new rate while the stand-in plays: made at once, as without one.
    host::Resampler *second = pool.acquire(11025);
    EXPECT_EQ(static_cast<NamedResampler *>(second)->id, 2);
    pool.release(second);
    pool.release(first);
    EXPECT_TRUE(pool.tidy_one()) << "makes 22050's own";
    EXPECT_EQ(made, 3);
    EXPECT_EQ(static_cast<NamedResampler *>(pool.acquire(22050))->id, 3);
    // A rate the stand-in cannot take is made on the spot.
    EXPECT_EQ(static_cast<NamedResampler *>(pool.acquire(96000))->id, 4);
    // The stand-in is free again for the next new rate.
    EXPECT_EQ(static_cast<NamedResampler *>(pool.acquire(8000))->id, 1);
}

} // namespace
