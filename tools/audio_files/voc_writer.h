// Writing audio held in memory as a Creative Voice File: its sound in the blocks
// VocSoundWriter lays out, and the other blocks around them.
#pragma once

#include "audio_files/pcm_audio.h"
#include "audio_files/voc_stream_writer.h"
#include "voice/voc_blocks.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace voice {

// Lays out one file block by block. The header says version 1.10 unless a type 8 or type 9
// block was written, which need 1.20.
class VocWriter {
public:
    VocWriter();
    // Codecs written: Unsigned8, Signed16, Adpcm4, Adpcm3, Adpcm2, in the blocks
    // VocSoundWriter chooses. Nothing is written on an error.
    VocSoundWritten sound(const PcmAudio &audio, VocCodec codec, bool time_constant_blocks = false);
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
    std::vector<std::byte> out_;
    bool needs_version_120_ = false;
};

// A whole file holding one sound.
struct VocWriteResult : VocSoundWritten {
    std::vector<std::byte> file;
};
VocWriteResult encode_voc(const PcmAudio &audio, VocCodec codec, bool time_constant_blocks = false);

} // namespace voice
