// Tells `make run` whether the board will find a sound device: opens the ALSA device the board
// would (AUDIODEV, else "default") as the board does, and closes it at once. Exit 0 when it
// opened; otherwise 1, with ALSA's reason on standard error.
#include "host/linux/alsa_pcm_output.h"
#include "host/linux/audio_back_end.h"

#include <cstdio>

int main() {
    host::AlsaPcmOutput device(host::audio_device_name());
    if (device.open()) {
        device.close();
        return 0;
    }
    std::fputs(device.open_failure().c_str(), stderr);
    return 1;
}
