// Plays one Creative Voice File to its end through the same audio back end as the board,
// for voctool's "play".
#pragma once

#include <string>

namespace host {

enum PlayVocResult : int {
    PlayedToEnd = 0,
    FileUnreadable = 1,
    NoAudioDevice = 2,
};

// Plays the file's voice data (everything after its 26-byte header, the header unread, as the
// board does) on the device audio_device_name() names, and returns once it has been heard.
int play_voc_file(const std::string &path);

} // namespace host
