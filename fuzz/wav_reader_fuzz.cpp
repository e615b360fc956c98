// voctool's WAV reader over arbitrary files: it must never read outside them nor take more
// memory than the file can fill, and what it reads must come back unchanged through the
// writer and the reader again.
#include "audio_files/wav_file.h"
#include "fuzz_input.h"

#include <cstdint>
#include <vector>

using fuzz_input::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz_input::ExactCopy copy(data, size);
    const voice::WavReadResult read = voice::parse_wav(copy.bytes());
    if (read.error != voice::WavError::None)
        return 0;
    const voice::PcmAudio &audio = read.audio;
    check(audio.channels == 1 || audio.channels == 2);
    check(audio.sample_rate_hz > 0);
    check(audio.samples.size() % audio.channels == 0);
    check(audio.samples.size() <= size); // every sample takes at least one byte of the file
    const std::vector<std::byte> written = voice::wav_bytes(audio);
    const voice::WavReadResult again = voice::parse_wav(written);
    check(again.error == voice::WavError::None);
    check(again.audio.sample_rate_hz == audio.sample_rate_hz);
    check(again.audio.channels == audio.channels);
    check(again.audio.samples == audio.samples);
    return 0;
}
