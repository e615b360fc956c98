/*
 * Synthesizes mono 16-bit test tones and stores sounds as VOC or WAV files. A file is encoded in
 * memory first and then goes through one writer, which replaces what was at the path. Failures
 * surface as exceptions naming the path.
 */
#include "test_sounds.h"

#include "audio_files/voc_writer.h"
#include "audio_files/wav_file.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace testkit {

voice::PcmAudio square_wave(std::uint32_t rate_hz, double seconds, double frequency_hz) {
    voice::PcmAudio audio;
    audio.sample_rate_hz = rate_hz;
    audio.channels = 1;
    // A partial frame is dropped: 0.5 s at 11025 Hz gives 5512 frames.
    const auto frames = static_cast<std::size_t>(seconds * rate_hz);
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase is the fraction of a cycle passed: 441 Hz at 44100 Hz gives 100 frames a
        // cycle, 50 high and then 50 low.
        const double phase = std::fmod(static_cast<double>(i) * frequency_hz / rate_hz, 1.0);
        audio.samples.push_back(phase < 0.5 ? 24000 : -24000);
    }
    return audio;
}

// Unlike the square wave it starts at zero: 1000 Hz at 8000 Hz begins 0, 16971, 24000.
voice::PcmAudio sine_wave(std::uint32_t rate_hz, double seconds, double frequency_hz) {
    voice::PcmAudio audio;
    audio.sample_rate_hz = rate_hz;
    audio.channels = 1;
    const auto frames = static_cast<std::size_t>(seconds * rate_hz);
    for (std::size_t i = 0; i < frames; ++i)
        audio.samples.push_back(static_cast<std::int16_t>(
            std::lround(24000 * std::sin(2 * std::numbers::pi * frequency_hz *
                                         static_cast<double>(i) / rate_hz))));
    return audio;
}

void write_file(const std::filesystem::path &path, const std::vector<std::byte> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers it.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void write_voc(const std::filesystem::path &path, const voice::PcmAudio &audio,
               voice::VocCodec codec) {
    // An encoding error throws before the path is opened, so a file already there keeps its
    // contents.
    voice::VocWriter writer;
    if (writer.sound(audio, codec).error != voice::VocWriteError::None)
        throw std::runtime_error("cannot encode " + path.string());
    write_file(path, writer.finish());
}

void write_wav(const std::filesystem::path &path, const voice::PcmAudio &audio) {
    write_file(path, voice::wav_bytes(audio));
}

} // namespace testkit
