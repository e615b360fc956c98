// Plays the voice data of one Creative Voice File to its end through the same audio back end
// as the board, for voctool's "play".
#pragma once

#include <cstddef>
#include <span>

namespace host {

enum PlayVocResult : int {
    PlayedToEnd = 0,
    NoAudioDevice = 2,
};

// Plays voice data (the bytes the board hands to its driver, after a file's 26-byte header)
// on the device audio_device_name() names, and returns once it has been heard.
int play_voice_data(std::span<const std::byte> voice_data);

} // namespace host
