/*
 * Works out the next device state and the close, open and back-off actions that go with it,
 * keeping no state of its own. The result of an open comes back as an event and is settled before
 * the current state is looked at. Other events go to one handler per state, where those that mean
 * nothing to that state leave it as it is.
 */
#include "voice/stream/device_life.h"

namespace voice {

namespace {

DeviceTransition stay(DeviceState state) {
    return {state, false, false, Backoff::Keep};
}

// The state given here is provisional: it holds until Opened or OpenFailed replaces it.
DeviceTransition try_open(DeviceState state) {
    return {state, false, true, Backoff::Keep};
}

DeviceTransition when_open(DeviceEvent event, DeviceFacts facts) {
    switch (event) {
    case DeviceEvent::Fault:
        return {DeviceState::Failed, true, false, Backoff::Failed};
    case DeviceEvent::Idle:
        if (facts.wakes_while_stopped)
            return {DeviceState::Resting, true, false, Backoff::Keep};
        return stay(DeviceState::Open);
    case DeviceEvent::PlayedOut:
        return {DeviceState::Open, false, false, Backoff::Proven};
    default:
        return stay(DeviceState::Open);
    }
}

DeviceTransition when_failed(DeviceEvent event, DeviceFacts facts) {
    switch (event) {
    case DeviceEvent::SoundStarts:
        return try_open(DeviceState::Failed);
    case DeviceEvent::IdleLook:
        return facts.backoff_due ? try_open(DeviceState::Failed) : stay(DeviceState::Failed);
    // SoundExpected lands here too: a failed device waits for the sound itself or for the
    // back-off.
    default:
        return stay(DeviceState::Failed);
    }
}

// One that does not open when a sound asks for it is tried again as one that failed.
DeviceTransition when_resting(DeviceEvent event) {
    switch (event) {
    case DeviceEvent::SoundStarts:
    case DeviceEvent::SoundExpected:
        return try_open(DeviceState::Failed);
    default:
        return stay(DeviceState::Resting);
    }
}

} // namespace

DeviceTransition next_device_state(DeviceState state, DeviceEvent event, DeviceFacts facts) {
    // Opening leaves the back-off as it is; only PlayedOut resets it, so a device that opens and
    // soon fails again keeps its growing waits.
    if (event == DeviceEvent::Opened)
        return stay(DeviceState::Open);
    if (event == DeviceEvent::OpenFailed)
        return {DeviceState::Failed, false, false, Backoff::Failed};
    switch (state) {
    case DeviceState::Open:
        return when_open(event, facts);
    case DeviceState::Failed:
        return when_failed(event, facts);
    case DeviceState::Resting:
        break;
    }
    return when_resting(event);
}

} // namespace voice
