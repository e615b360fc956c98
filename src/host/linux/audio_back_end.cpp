/*
 * Builds the audio engine on an ALSA output, with a sinc resampler and a sound source that is
 * given the libsndfile reader. The board's path announces the stream's identity first and picks
 * the device from the environment; the path for a named device does neither.
 */
#include "host/linux/audio_back_end.h"

#include "host/linux/alsa_pcm_output.h"
#include "host/linux/sndfile_reader.h"
#include "host/linux/stream_identity.h"
#include "voice/audio_engine.h"
#include "voice/frame_source.h"
#include "voice/sinc_resampler.h"

#include <cstdlib>
#include <utility>

namespace host {

std::string audio_device_name() {
    const char *device = std::getenv("AUDIODEV");
    return device != nullptr && *device != '\0' ? device : "default";
}

std::unique_ptr<voice::DriverPort> make_audio_back_end(std::function<void()> on_status_change) {
    return make_board_audio(std::move(on_status_change)).driver;
}

std::unique_ptr<voice::DriverPort> make_audio_back_end_on(const std::string &device_name,
                                                          std::function<void()> on_status_change) {
    return std::make_unique<voice::AudioEngine>(
        std::make_unique<AlsaPcmOutput>(device_name), voice::make_sinc_resampler_factory(),
        voice::make_sound_source(make_sndfile_reader()), std::move(on_status_change));
}

BoardAudio make_board_audio(std::function<void()> on_status_change) {
    announce_stream_identity();
    auto pcm = std::make_unique<AlsaPcmOutput>(audio_device_name());
    // Taken before the move empties pcm. The engine then owns the output at the same address, so
    // the closure below can still ask it why its last open failed.
    const AlsaPcmOutput *device = pcm.get();
    BoardAudio audio;
    audio.driver = std::make_unique<voice::AudioEngine>(
        std::move(pcm), voice::make_sinc_resampler_factory(),
        voice::make_sound_source(make_sndfile_reader()), std::move(on_status_change));
    audio.open_failure = [device] { return device->open_failure(); };
    return audio;
}

} // namespace host
