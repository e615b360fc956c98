// voctool's file decoder over arbitrary files: it must never read outside them, never divide
// by a block's 0 channels or 0 Hz, hand the sink only whole frames in the one format it
// announced, and stop at the frame limit however the repeats multiply a small file.
#include "audio_files/voc_file_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace {

// Enough for every repeat to show, small enough to keep each input fast.
constexpr std::uint64_t MaxFrames = 1u << 18;

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A heap block of exactly the file's size, so that a read past its end is caught.
    const auto copy = std::make_unique<std::byte[]>(size);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    int formats = 0;
    voice::FrameFormat announced{};
    std::uint64_t frames = 0;
    const voice::VocFileDecode result = voice::decode_voc_file(
        std::span<const std::byte>(copy.get(), size),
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
