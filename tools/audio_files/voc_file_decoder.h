// Decodes a whole Creative Voice File to one stream of 16-bit audio for the file tools: the
// blocks play as VocPlayer plays them, in the rate and channels of the first sound block.
#pragma once

#include "audio_files/pcm_audio.h"
#include "voice/voc_blocks.h"
#include "voice/voc_player.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace voice {

enum class VocFileError : std::uint8_t {
    None,
    NotVoc,     // shorter than the header, or no signature
    DataOffset, // the header's data offset is below 26 or past the end
    NoSound,    // nothing to play
    Stopped,    // corrupt or unplayable data; see end and end_offset
    TooLong,    // more than a WAV file can hold
};
std::string_view voc_file_error_text(VocFileError error);

struct VocFileDecode {
    VocFileError error = VocFileError::None;
    VocHeader header;
    PcmAudio audio;
    VocEnd end = VocEnd::Playing;
    std::size_t end_offset = 0; // in the file
    bool resampled = false;     // another rate or channel count was converted
};

// Endless repeats play once. max_frames bounds the output (repeats can make a small file
// long); past it the result is TooLong.
VocFileDecode decode_voc_file(std::span<const std::byte> file,
                              std::size_t max_frames = 0x7FFFFFFF / 2);

} // namespace voice
