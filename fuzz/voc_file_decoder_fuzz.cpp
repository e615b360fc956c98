// voctool's file decoder over arbitrary files: it must never read outside them, never divide
// by a block's 0 channels or 0 Hz, hand the sink only whole frames in the one format it
// announced, and stop at the frame limit however the repeats multiply a small file. And the
// listing of `voctool info`, which reads a file in pieces: in pieces of any size it must say
// and count exactly what it says of the same bytes held whole.
#include "audio_files/voc_file_decoder.h"
#include "audio_files/voc_listing.h"
#include "fuzz_input.h"
#include "support/piecewise_bytes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using fuzz_input::check;

// Enough for every repeat to show, small enough to keep each input fast.
constexpr std::uint64_t MaxFrames = 1u << 18;

// What info says of the voice data, and how long it plays, read in pieces of piece_bytes.
struct Listing {
    std::string text;
    std::vector<std::size_t> damaged;
    double seconds = 0;
    bool operator==(const Listing &) const = default;
};

Listing list(std::span<const std::byte> data, std::size_t piece_bytes) {
    Listing listing;
    testing_support::PiecewiseBytes pieces(data, piece_bytes);
    voice::list_voc_blocks(
        pieces, voice::VocFileHeaderBytes, [&](std::string_view text) { listing.text += text; },
        [&](std::size_t offset) { listing.damaged.push_back(offset); });
    testing_support::PiecewiseBytes again(data, piece_bytes);
    listing.seconds = voice::seconds_played(again);
    return listing;
}

// Repeats can make a few bytes play for hours; the listing's player renders them all.
bool plays_briefly(std::span<const std::byte> data) {
    return voice::seconds_played(data) < 60.0;
}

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

    // The input as the voice data after a header, as info reads it.
    const std::span<const std::byte> voice_data = copy.bytes();
    if (plays_briefly(voice_data)) {
        const Listing whole = list(voice_data, voice_data.size());
        check(whole.seconds == voice::seconds_played(voice_data));
        check(list(voice_data, voice::VocBlockHeadBytes) == whole);
        check(list(voice_data, 97) == whole);
    }
    return 0;
}
