// The device's life as the audio thread keeps it: open, closed after a failure (tried again
// with a back-off), or closed to rest while idle. A pure function of the state and what
// happened, so that every cell of it is tested on its own; the stream carries out its actions.
#pragma once

namespace voice {

enum class DeviceState { Open, Failed, Resting };

enum class DeviceEvent {
    Fault,         // a write failed, the device said it failed, or it took nothing for long
    Idle,          // the stream stopped after the grace period
    SoundStarts,   // a key: a closed device is tried at once, back-off or not
    SoundExpected, // a key's file is being read: a device closed to rest opens meanwhile
    IdleLook,      // the audio thread has nothing to do: a failed device is tried when due
    Opened,
    OpenFailed,
    PlayedOut, // a sound was heard to its end
};

struct DeviceFacts {
    bool backoff_due = false;         // the back-off allows a try now
    bool wakes_while_stopped = false; // a stopped stream would go on waking the process
};

enum class Backoff { Keep, Failed, Proven };

struct DeviceTransition {
    DeviceState next = DeviceState::Open;
    bool close = false;
    bool open = false; // open it, then tell the result as Opened or OpenFailed
    Backoff backoff = Backoff::Keep;
    bool operator==(const DeviceTransition &) const = default;
};

DeviceTransition next_device_state(DeviceState state, DeviceEvent event, DeviceFacts facts);

} // namespace voice
