/*
 * Feeds a MacroPlayer scripted events and checks the keys it hands out, its state and the wait
 * until the next key. Times are passed in as hundredths of a second since midnight, so no clock is
 * involved. A single player lives through the whole table, so each row starts from what the row
 * before it left, and rows cannot be moved or dropped alone. A second test checks that a macro in
 * play does not depend on the caller's object.
 */
#include "macro/macro_player.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using macro::MacroPlayer;
using macro::PlayerState;

// What a row does to the player, with one branch of the switch below for each value. StartEmpty
// and LoseTime use a fixed argument, an empty macro and 7 hundredths.
enum class Event { Start, StartEmpty, Take, Hold, Resume, Stop, SoundStarted, LoseTime };

constexpr std::int32_t None = -1; // no key due: idle or held

TEST(MacroPlayer, FollowsItsTransitionTable) {
    // Step times count from the start of the macro, not from the key before. The gaps are
    // therefore 0, 100 and 150, which is why the wait after b is 150.
    const macro::Macro abc{
        {{'a', 0}, {'b', 100}, {'c', 250}},
        std::nullopt
    };
    // A row gives one event and its time, then what must hold right after it. Rows that take
    // nothing expect an empty key string.
    struct Row {
        const char *what;
        Event event;
        std::int32_t now_cs;
        const char *keys_taken;
        PlayerState state;
        std::int32_t wait_cs; // cs_until_next afterwards, at the same time
    };
    // Several rows cross midnight, where the count falls back to 0 after 8639999. Started at
    // 8639950, b is due 100 later, at 8640050, which the clock shows as 50. Held at 8639950 after
    // a start at 8639900, b has 50 left, so a resume at 100 makes it due at 150.
    const Row rows[] = {
        {"start",                                  Event::Start,        1000,    "",    PlayerState::Playing, 0   },
        {"the key at time 0 is due at once",       Event::Take,         1000,    "a",   PlayerState::Playing, 100 },
        {"nothing before its time",                Event::Take,         1099,    "",    PlayerState::Playing, 1   },
        {"due on the hundredth",                   Event::Take,         1100,    "b",   PlayerState::Playing, 150 },
        {"resuming while playing does nothing",    Event::Resume,       1110,    "",    PlayerState::Playing, 140 },
        {"hold stops the clock",                   Event::Hold,         1150,    "",    PlayerState::Held,    None},
        {"nothing is due while held",              Event::Take,         9000,    "",    PlayerState::Held,    None},
        {"holding again keeps the first hold",     Event::Hold,         9100,    "",    PlayerState::Held,    None},
        {"resume keeps the gap still to go",       Event::Resume,       9200,    "",    PlayerState::Playing, 100 },
        {"the last key ends the macro",            Event::Take,         9300,    "c",   PlayerState::Idle,    None},
        {"resuming while idle does nothing",       Event::Resume,       9400,    "",    PlayerState::Idle,    None},
        {"restart from the beginning",             Event::Start,        100,     "",    PlayerState::Playing, 0   },
        {"a late look takes all due, in order",    Event::Take,         400,     "abc", PlayerState::Idle,    None},
        {"start before midnight",                  Event::Start,        8639950, "",    PlayerState::Playing, 0   },
        {"first key",                              Event::Take,         8639950, "a",   PlayerState::Playing, 100 },
        {"the clock runs on past midnight",        Event::Take,         50,      "b",   PlayerState::Playing, 150 },
        {"stop",                                   Event::Stop,         60,      "",    PlayerState::Idle,    None},
        {"nothing after a stop",                   Event::Take,         1000,    "",    PlayerState::Idle,    None},
        {"holding while idle does nothing",        Event::Hold,         1000,    "",    PlayerState::Idle,    None},
        {"start just before midnight",             Event::Start,        8639900, "",    PlayerState::Playing, 0   },
        {"take a",                                 Event::Take,         8639900, "a",   PlayerState::Playing, 100 },
        {"hold before midnight",                   Event::Hold,         8639950, "",    PlayerState::Held,    None},
        {"resume after midnight",                  Event::Resume,       100,     "",    PlayerState::Playing, 50  },
        {"b after the rest of its gap",            Event::Take,         150,     "b",   PlayerState::Playing, 150 },
        {"hold",                                   Event::Hold,         200,     "",    PlayerState::Held,    None},
        {"a start while held plays afresh",        Event::Start,        300,     "",    PlayerState::Playing, 0   },
        {"a macro without keys is idle",           Event::StartEmpty,   400,     "",    PlayerState::Idle,    None},
        {"start again",                            Event::Start,        1000,    "",    PlayerState::Playing, 0   },
        {"a and its sound",                        Event::Take,         1000,    "a",   PlayerState::Playing, 100 },
        {"b",                                      Event::Take,         1100,    "b",   PlayerState::Playing, 150 },
        {"b's sound begins a little later",        Event::SoundStarted, 1102,    "",    PlayerState::Playing,
         148                                                                                                      },
        {"its repeat is seen later still",         Event::Hold,         1140,    "",    PlayerState::Held,    None},
        {"the whole gap from b's sound on",        Event::Resume,       5000,    "",    PlayerState::Playing, 148 },
        {"a wait for an answer (lose 7 cs)",       Event::LoseTime,     5000,    "",    PlayerState::Playing, 155 },
        {"the rest of the gap counts on",          Event::Take,         5100,    "",    PlayerState::Playing, 55  },
        {"c after the whole gap and the wait",     Event::Take,         5155,    "c",   PlayerState::Idle,    None},
        {"a sound while idle is not kept",         Event::SoundStarted, 6000,    "",    PlayerState::Idle,    None},
        {"start once more",                        Event::Start,        6000,    "",    PlayerState::Playing, 0   },
        {"a",                                      Event::Take,         6000,    "a",   PlayerState::Playing, 100 },
        {"a hold with no sound begun holds now",   Event::Hold,         6030,    "",    PlayerState::Held,    None},
        {"a lost wait while held changes nothing", Event::LoseTime,     6030,    "",    PlayerState::Held,
         None                                                                                                     },
        {"resume: 70 to go",                       Event::Resume,       7000,    "",    PlayerState::Playing, 70  },
    };
    MacroPlayer player;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string taken;
        switch (row.event) {
        case Event::Start:
            // A start is accepted in any state and drops what was going on: the row at 300 starts
            // from a hold and is again 0 away from its first key.
            player.start(abc, row.now_cs);
            break;
        case Event::StartEmpty:
            // A macro without steps replaces the one in play and leaves the player idle, since no
            // key could ever end it.
            player.start({}, row.now_cs);
            break;
        case Event::Take:
            // A late call gets every key whose time has come, in order. Started at 100, the keys
            // are due at 100, 200 and 350, so a call at 400 returns all three and the player goes
            // idle.
            for (const std::uint8_t key : player.take_due(row.now_cs))
                taken.push_back(static_cast<char>(key));
            break;
        case Event::Hold:
            // A hold freezes the rest of the gap. With b taken at 1100, c is due at 1250, so a
            // hold at 1150 keeps 100. The second hold at 9100 must not work that out again.
            player.hold(row.now_cs);
            break;
        case Event::Resume:
            // The frozen rest counts from the moment of resuming: 100 left at 9200 makes c due at
            // 9300. While playing or idle the call changes nothing.
            player.resume(row.now_cs);
            break;
        case Event::Stop:
            player.stop();
            break;
        case Event::SoundStarted:
            // A sound's start does not move the next key, but a later hold counts back to it. The
            // sound of b starts at 1102 with 148 to go; the hold at 1140 keeps those 148, not 110.
            // With no sound begun since a was taken at 6000, the hold at 6030 counts from its own
            // time and keeps 70.
            player.sound_started(row.now_cs);
            break;
        case Event::LoseTime:
            // Lost time pushes the next key back: 148 to go becomes 155, so c is due at 5155.
            // While held it has no effect, as the resume with 70 to go shows.
            player.lose_time(7);
            break;
        }
        EXPECT_EQ(taken, row.keys_taken);
        EXPECT_EQ(player.state(), row.state);
        // A held player still counts as active; only an idle one does not.
        EXPECT_EQ(player.active(), row.state != PlayerState::Idle);
        // An empty result becomes -1, which no real wait can be, so one column covers both cases.
        EXPECT_EQ(player.cs_until_next(row.now_cs).value_or(None), row.wait_cs);
    }
}

TEST(MacroPlayer, PlaysItsOwnCopyOfTheMacro) {
    macro::Macro recorded{
        {{'a', 0}, {'b', 10}},
        std::nullopt
    };
    MacroPlayer player;
    player.start(recorded, 0);
    recorded.steps.clear(); // a new recording of the same macro while it plays
    // By time 10 both keys are due, so both come at once. A player that looked at the caller's
    // macro would find the steps already cleared.
    EXPECT_EQ(player.take_due(10), (std::vector<std::uint8_t>{'a', 'b'}));
}

} // namespace
