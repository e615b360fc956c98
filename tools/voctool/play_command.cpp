// voctool play: a voice file through the board's audio output, exactly what the board plays of
// it (and what decode writes).
#include "commands.h"

#include "audio_files/file_bytes.h"
#include "audio_files/voc_file_decoder.h"
#include "host/linux/audio_back_end.h"
#include "host/linux/voc_file_player.h"

#include <optional>
#include <string>

namespace voctool {

int run_play(Arguments arguments) {
    if (arguments.size() != 1)
        return fail(BadUsage, "play takes one file: voctool play FILE.VOC");
    const std::string path(arguments[0]);
    // Only what a load reads: memory stays small whatever the file's size.
    const std::optional<voice::FileStart> file =
        voice::read_file_start(path, voice::BoardLoadBytes);
    if (!file)
        return fail(BadFile, "cannot read " + path);
    if (host::play_voice_data(voice::board_voice_data(file->bytes)) == host::NoAudioDevice)
        return fail(BadFile, "cannot open the audio device '" + host::audio_device_name() + "'");
    return Success;
}

} // namespace voctool
