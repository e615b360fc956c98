// voctool's file decoder over arbitrary files: it must never read outside them, never divide
// by a block's 0 channels or 0 Hz, hand the sink only whole frames in the one format it
// announced, and stop at the frame limit however the repeats multiply a small file.
#include "audio_files/voc_file_decoder.h"
#include "fuzz_input.h"

#include <cstdint>
#include <span>

namespace {

using fuzz_input::check;

// Enough for every repeat to show, small enough to keep each input fast.
constexpr std::uint64_t MaxFrames = 1u << 18;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz_input::ExactCopy copy(data, size);
    int formats = 0;
    voice::FrameFormat announced{};
    std::uint64_t frames = 0;
    const voice::VocFileDecode result = voice::decode_voc_file(
        copy.bytes(),
        [&](voice::FrameFormat format) {
            ++formats;
            announced = format;
            check(format.channels >= 1 && format.channels <= 2);
            check(format.sample_rate_hz >= 1000 && format.sample_rate_hz <= 1000000);
        },
        [&](std::span<const std::int16_t> samples) {
            check(formats == 1);
            check(samples.size() % announced.channels == 0);
            frames += samples.size() / announced.channels;
            check(frames <= MaxFrames);
            return true;
        },
        MaxFrames);
    check(formats <= 1);
    check(result.frames == frames || result.error == voice::VocFileError::TooLong);
    if (result.error == voice::VocFileError::None)
        check(frames > 0 && result.format == announced);
    return 0;
}
