// The audio back end that takes the place of CT-VOICE.DRV on Linux: the audio engine on an
// ALSA PCM with the sinc resampler, playing through the VOC player and, for files of other
// formats, libsndfile.
#pragma once

#include "voice/driver_port.h"

#include <functional>
#include <memory>
#include <string>

namespace host {

// On the device named by AUDIODEV, or ALSA's "default" when it is not set; the stream bears
// the board's name on a sound server.
std::unique_ptr<voice::DriverPort> make_audio_back_end(std::function<void()> on_status_change);

std::unique_ptr<voice::DriverPort> make_audio_back_end_on(const std::string &device_name,
                                                          std::function<void()> on_status_change);

// The board's back end, with what the shell is told when no device opened.
struct BoardAudio {
    std::unique_ptr<voice::DriverPort> driver;
    // Once initialise() found no device: one line naming the ALSA device tried and ALSA's
    // error. Valid while driver lives.
    std::function<std::string()> open_failure;
};
BoardAudio make_board_audio(std::function<void()> on_status_change);

// The ALSA device the back end plays on: AUDIODEV when set and not empty, else "default".
std::string audio_device_name();

} // namespace host
