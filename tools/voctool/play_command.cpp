// voctool play: a voice file through the board's audio output, exactly what the board plays of
// it (and what decode writes), with a failing device told in one line and a non-zero exit.
#include "commands.h"
#include "watched_pcm_output.h"

#include "audio_files/file_bytes.h"
#include "audio_files/voc_file_decoder.h"
#include "base/printable_text.h"
#include "host/linux/alsa_pcm_output.h"
#include "host/linux/audio_back_end.h"
#include "voice/audio_engine.h"
#include "voice/frame_source.h"
#include "voice/sinc_resampler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace voctool {

namespace {

enum class Played { ToTheEnd, NoDevice, DeviceFailed };

// Plays on the device AUDIODEV names, as the board does, and returns once it has been heard
// or the device has given up.
Played play(std::span<const std::byte> voice_data) {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::uint16_t> status_word{0};
    auto alsa = std::make_unique<host::AlsaPcmOutput>(host::audio_device_name());
    auto watched = std::make_unique<WatchedPcmOutput>(std::move(alsa));
    WatchedPcmOutput &watch = *watched;
    voice::AudioEngine engine(std::move(watched), voice::make_sinc_resampler_factory(),
                              voice::make_voc_frame_source(), [&] {
                                  std::lock_guard lock(mutex);
                                  changed.notify_all();
                              });
    if (engine.initialise() != 0)
        return Played::NoDevice;
    engine.set_status_word(&status_word);
    engine.start_output(voice_data);
    {
        std::unique_lock lock(mutex);
        while (status_word.load() != 0)
            changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    watch.sound_over();
    engine.terminate();
    return watch.ever_failed() ? Played::DeviceFailed : Played::ToTheEnd;
}

} // namespace

int run_play(Arguments arguments) {
    if (arguments.size() != 1)
        return fail(BadUsage, "play takes one file: voctool play FILE.VOC");
    const std::string path(arguments[0]);
    const std::string name = shown(path);
    // Only what a load reads: memory stays small whatever the file's size.
    const std::optional<voice::FileStart> file =
        voice::read_file_start(path, voice::BoardLoadBytes);
    if (!file)
        return fail(BadFile, "cannot read " + name);
    if (file->stream && !starts_as_voice_file(file->bytes))
        return fail(BadFile, name + ": not a Creative Voice File");
    const std::string device = base::printable_text(host::audio_device_name());
    switch (play(voice::board_voice_data(file->bytes))) {
    case Played::NoDevice:
        return fail(BadFile, "cannot open the audio device '" + device + "'");
    case Played::DeviceFailed:
        return fail(BadFile, "the audio device '" + device +
                                 "' failed while playing: the sound was not heard to its end");
    case Played::ToTheEnd:
        break;
    }
    return Success;
}

} // namespace voctool
