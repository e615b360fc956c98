// Writing audio as a Creative Voice File in the forms the Sound Blaster drivers play: 8-bit
// and ADPCM as type 1 blocks (stereo 8-bit with a type 8 before it), 16-bit as type 9, with
// type 2 blocks for data longer than one block holds; and the other blocks around them.
#pragma once

#include "audio_files/pcm_audio.h"
#include "voice/voc_blocks.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace voice {

enum class VocWriteError : std::uint8_t {
    None,
    Codec,    // not a codec the writer encodes
    Channels, // not mono or stereo
    Rate,     // a rate the block type cannot express
};
std::string_view voc_write_error_text(VocWriteError error);

struct VocSoundWritten {
    VocWriteError error = VocWriteError::None;
    double rate_hz = 0;     // the rate the blocks give, which a time constant rounds
    bool downmixed = false; // stereo made mono for ADPCM, which the card plays in mono only
};

// Lays out one file block by block. The header says version 1.10 unless a type 8 or type 9
// block was written, which need 1.20.
class VocWriter {
public:
    VocWriter();
    // Codecs written: Unsigned8, Signed16, Adpcm4, Adpcm3, Adpcm2. Nothing is written on an
    // error.
    VocSoundWritten sound(const PcmAudio &audio, VocCodec codec);
    // Silence blocks lasting frames periods at the rate of the time constant.
    void silence(std::uint32_t frames, std::uint8_t time_constant);
    void marker(std::uint16_t value);
    void text(std::string_view text);
    void repeat(std::uint16_t count); // VocEndlessRepeat for endless
    void repeat_end();
    // The file with its terminator.
    std::vector<std::byte> finish();

private:
    void block(VocBlockType type, std::span<const std::byte> body);
    void sound_blocks(VocBlockType type, std::span<const std::byte> head,
                      std::span<const std::byte> data, std::size_t frame_bytes);
    std::vector<std::byte> out_;
    bool needs_version_120_ = false;
};

// A whole file holding one sound.
struct VocWriteResult : VocSoundWritten {
    std::vector<std::byte> file;
};
VocWriteResult encode_voc(const PcmAudio &audio, VocCodec codec);

} // namespace voice
