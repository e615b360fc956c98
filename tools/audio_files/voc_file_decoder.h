// Decodes a Creative Voice File as the sound board plays it, to one stream of 16-bit audio
// for the file tools: the first 327,675 bytes that a load reads, the voice data from byte 26,
// blocks as VocPlayer plays them (the same fade where the data is cut off), in the rate and
// channels of the first sound block. Streams: the audio goes to a sink in pieces.
#pragma once

#include "audio_files/pcm_audio.h"
#include "voice/playback.h"
#include "voice/voc_blocks.h"
#include "voice/voc_player.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace voice {

// The most bytes of a file the board reads.
constexpr std::size_t BoardLoadBytes = BUF * MaxPieces;

// What the board plays of a file: of the first BoardLoadBytes that a load reads, the bytes
// after the 26-byte header, which it hands to the driver checking neither the signature nor
// the header's data offset. Empty for a file no longer than the header.
std::span<const std::byte> board_voice_data(std::span<const std::byte> file);

enum class VocFileError : std::uint8_t {
    None,
    NoSound, // nothing plays
    TooLong, // more frames than the caller takes
    Sink,    // the sink refused the audio
};
std::string_view voc_file_error_text(VocFileError error);

struct VocFileDecode {
    VocFileError error = VocFileError::None;
    std::optional<VocHeader> header; // none for a file shorter than a header
    FrameFormat format;              // of the audio
    std::uint64_t frames = 0;
    VocEnd end = VocEnd::Playing;
    std::size_t end_offset = 0; // in the file
    bool resampled = false;     // another rate or channel count was converted
};

// Interleaved frames in the decode's format; false stops decoding with VocFileError::Sink.
using PcmSink = std::function<bool(std::span<const std::int16_t>)>;

// The format is known before the first call of sink (on_format runs first, once). Endless
// repeats play once. max_frames bounds the output, since repeats can make a small file long.
VocFileDecode decode_voc_file(std::span<const std::byte> file,
                              const std::function<void(FrameFormat)> &on_format,
                              const PcmSink &sink, std::uint64_t max_frames);

// The same, held whole in memory (for tests and small files).
VocFileDecode decode_voc_file(std::span<const std::byte> file, PcmAudio &audio,
                              std::uint64_t max_frames = 0x7FFFFFFF / 2);

} // namespace voice
