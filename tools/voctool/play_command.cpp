#include "commands.h"

#include "host/linux/audio_back_end.h"
#include "host/linux/voc_file_player.h"

#include <string>

namespace voctool {

int run_play(Arguments arguments) {
    if (arguments.size() != 1)
        return fail(BadUsage, "play takes one file: voctool play FILE.VOC");
    const std::string path(arguments[0]);
    switch (host::play_voc_file(path)) {
    case host::PlayedToEnd:
        return Success;
    case host::NoAudioDevice:
        return fail(BadFile, "cannot open the audio device '" + host::audio_device_name() + "'");
    default:
        return fail(BadFile, "cannot read " + path);
    }
}

} // namespace voctool
