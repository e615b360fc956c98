// The sound blocks of a voice file written as the audio arrives, for sounds of any length: one
// sound block, then continuation blocks, each handed to the sink once whole, so that memory
// holds one block's data whatever the sound's length. Rates stay exact: 8-bit and ADPCM sound
// goes in time-constant blocks (types 8 and 1) only where a time constant gives the rate, and
// in type 9 blocks otherwise, unless time-constant blocks are asked for.
#pragma once

#include "audio_files/adpcm_encoder.h"
#include "voice/voc_blocks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    double rate_hz = 0;             // the rate the blocks give, which a time constant rounds
    bool downmixed = false;         // stereo made mono for ADPCM, which the card plays in mono only
    bool needs_version_120 = false; // a type 8 or type 9 block
};

struct VocSoundFormat {
    VocCodec codec = VocCodec::Unsigned8;
    std::uint32_t rate_hz = 0;
    std::uint8_t channels = 1; // of the audio pushed
    // Types 8 and 1 for 8-bit and ADPCM sound even where a time constant rounds the rate,
    // for players older than type 9.
    bool time_constant_blocks = false;
};

using ByteSink = std::function<bool(std::span<const std::byte>)>;

// The data of one block beside its fields, in the stream's own blocks.
constexpr std::size_t StreamBlockDataBytes = 1 << 20;

class VocSoundWriter {
public:
    // Blocks hold at most block_data_bytes of data (and never more than a block can).
    explicit VocSoundWriter(ByteSink sink, std::size_t block_data_bytes = VocMaxBodyBytes);
    // Checks the format and chooses the blocks; writes nothing yet. Codecs written:
    // Unsigned8, Signed16, Adpcm4, Adpcm3, Adpcm2.
    VocSoundWritten begin(const VocSoundFormat &format);
    // Interleaved 16-bit frames in the format's channels. False once the sink refused.
    bool push(std::span<const std::int16_t> samples);
    // The last block; false when the sink refused anything.
    bool end();

private:
    struct Plan {
        VocBlockType type = VocBlockType::SoundData;
        std::vector<std::byte> extended; // a type 8 body to go first, or none
        std::vector<std::byte> head;     // the fields of the first block
        std::uint8_t out_channels = 1;
        std::size_t frame_bytes = 1;
    };
    bool flush(bool last);
    bool block(VocBlockType type, std::span<const std::byte> head, std::span<const std::byte> data);

    ByteSink sink_;
    std::size_t block_data_bytes_;
    VocSoundFormat format_;
    Plan plan_;
    std::optional<AdpcmEncoder> adpcm_;
    std::vector<std::uint8_t> mono_;
    std::vector<std::byte> data_;
    bool first_written_ = false;
    bool ok_ = true;
};

// The 26-byte file header of a file of that version.
std::vector<std::byte> voc_file_header(std::uint16_t version);

} // namespace voice
