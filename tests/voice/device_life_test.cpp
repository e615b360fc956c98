/*
 * Checks the rules for a sound device's life as a table: each row hands next_device_state a state,
 * an event and the facts of the moment, and states the transition it must answer with. No device,
 * stream or clock takes part, so a back-off that is due or not is simply a value in the row. The
 * rows don't build on one another; a longer course, such as a resting device being opened, is
 * covered by one row for each of its steps.
 */
#include "voice/stream/device_life.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using voice::Backoff;
using voice::DeviceEvent;
using voice::DeviceFacts;
using voice::DeviceState;
using voice::DeviceTransition;
using voice::next_device_state;

constexpr DeviceState Open = DeviceState::Open;
// The bare name is the device's state; Backoff::Failed in the table is a different value and stays
// qualified.
constexpr DeviceState Failed = DeviceState::Failed;
constexpr DeviceState Resting = DeviceState::Resting;

// Every state and event, with the facts that change the answer.
TEST(DeviceLife, EachStateAnswersEachEvent) {
    struct Case {
        const char *what;
        DeviceState state;
        DeviceEvent event;
        DeviceFacts facts;
        // An asked-for open doesn't yet count as open: a key on a resting device gives {Failed,
        // false, true, Keep}, and only the Opened event then leads to Open.
        DeviceTransition expected; // next, close, open, backoff
    };
    // The first fact says whether the back-off allows a try, the second whether the idle device
    // wakes the process.
    const DeviceFacts due{true, false};
    const DeviceFacts not_due{false, false};
    // Differs from `due` in the second fact alone, so the two Idle rows for an open device show
    // that this fact decides between staying open and resting.
    const DeviceFacts waking{true, true};
    const Case cases[] = {
        {"a fault closes the device and counts for the back-off",
         Open,    DeviceEvent::Fault,
         due,     {Failed, true, false, Backoff::Failed} },
        {"an idle device that sleeps quietly stays open",
         Open,    DeviceEvent::Idle,
         due,     {Open, false, false, Backoff::Keep}    },
        {"an idle device that wakes the process is closed to rest",
         Open,    DeviceEvent::Idle,
         waking,  {Resting, true, false, Backoff::Keep}  },
        {"a sound played out proves the device",
         Open,    DeviceEvent::PlayedOut,
         due,     {Open, false, false, Backoff::Proven}  },
        {"an open device needs no open for a key",
         Open,    DeviceEvent::SoundStarts,
         due,     {Open, false, false, Backoff::Keep}    },
        {"nor for an idle look",
         Open,    DeviceEvent::IdleLook,
         due,     {Open, false, false, Backoff::Keep}    },
        {"a key tries a failed device whatever the back-off",
         Failed,  DeviceEvent::SoundStarts,
         not_due, {Failed, false, true, Backoff::Keep}   },
        {"an idle look tries it when due",
         Failed,  DeviceEvent::IdleLook,
         due,     {Failed, false, true, Backoff::Keep}   },
        {"and not before",
         Failed,  DeviceEvent::IdleLook,
         not_due, {Failed, false, false, Backoff::Keep}  },
        {"a key's file being read does not try a failed device",
         Failed,  DeviceEvent::SoundExpected,
         due,     {Failed, false, false, Backoff::Keep}  },
        {"a fault of a closed device changes nothing",
         Failed,  DeviceEvent::Fault,
         due,     {Failed, false, false, Backoff::Keep}  },
        {"a key opens a resting device",
         Resting, DeviceEvent::SoundStarts,
         not_due, {Failed, false, true, Backoff::Keep}   },
        {"so does a key's file being read",
         Resting, DeviceEvent::SoundExpected,
         not_due, {Failed, false, true, Backoff::Keep}   },
        {"an idle look leaves it resting",
         Resting, DeviceEvent::IdleLook,
         due,     {Resting, false, false, Backoff::Keep} },
        {"as does the stream going idle",
         Resting, DeviceEvent::Idle,
         waking,  {Resting, false, false, Backoff::Keep} },
        {"an open that worked",
         Failed,  DeviceEvent::Opened,
         not_due, {Open, false, false, Backoff::Keep}    },
        {"an open that failed counts for the back-off",
         Failed,  DeviceEvent::OpenFailed,
         due,     {Failed, false, false, Backoff::Failed}},
    };
    for (const Case &c : cases) {
        // All rows share one expectation, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(next_device_state(c.state, c.event, c.facts), c.expected);
    }
}

} // namespace
