// Streaming decoders for every sample encoding a voice block can carry, and an encoder for
// Creative's 8-bit ADPCM. Decoders keep their state between calls, so that a block's data can
// be taken in pieces of any size and a continuation block goes on where the last one stopped.
#pragma once

#include "voice/voc_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voice {

// Creative 8-bit ADPCM as the Sound Blaster DSP decodes it: an 8-bit predictor and a step level.
struct CreativeAdpcmState {
    std::uint8_t sample = 0x80;
    std::uint8_t level = 0;
};
// Bits per code: 4, 3 or 2. For 3, the code is the 3-bit field as it is decoded (the third
// code of a byte is its 2 low bits shifted left by one).
std::uint8_t creative_adpcm_step(CreativeAdpcmState &state, std::uint8_t code, int code_bits);
int code_bits_of(VocCodec codec); // 4, 3 or 2 for the 8-bit ADPCM codecs, else 0
int codes_per_byte(VocCodec codec);

std::int16_t unsigned8_to_s16(std::uint8_t value);
std::uint8_t s16_to_unsigned8(std::int16_t value); // rounded to the nearest step
std::int16_t alaw_to_s16(std::uint8_t value);
std::int16_t mulaw_to_s16(std::uint8_t value);

struct DecodeResult {
    std::size_t bytes_used = 0;
    std::size_t frames = 0;
};

class SampleDecoder {
public:
    // Starts a new sound block: forgets all state. False for a codec it cannot decode with
    // that many channels (Creative 8-bit ADPCM is mono only).
    bool begin(VocCodec codec, std::uint8_t channels);
    // Decodes up to out.size() / channels() interleaved frames. Bytes that cannot complete a
    // frame yet, and the codes of a byte that did not fit, are kept for the next call. Never
    // allocates.
    DecodeResult decode(std::span<const std::byte> in, std::span<std::int16_t> out);
    // Frames that byte_count more bytes give, counting what is held back.
    std::uint64_t frames_for(std::size_t byte_count) const;

    VocCodec codec() const { return codec_; }
    std::uint8_t channels() const { return channels_; }

private:
    std::size_t frame_bytes() const;
    std::size_t decode_pcm(std::span<const std::byte> in, std::span<std::int16_t> out,
                           std::size_t frame_limit, std::size_t &used);
    std::int16_t pcm_sample(const std::byte *bytes) const;
    void decode_byte(std::uint8_t byte, std::array<std::int16_t, 4> &samples, std::size_t &count);
    std::size_t decode_adpcm8_bytes(std::span<const std::byte> in, std::size_t &used,
                                    std::span<std::int16_t> out);

    VocCodec codec_ = VocCodec::Unsigned8;
    std::uint8_t channels_ = 1;
    // PCM: the start of a frame cut off at the end of the last piece.
    std::array<std::byte, 4> partial_{};
    std::size_t partial_bytes_ = 0;
    // ADPCM: decoded samples of a byte that did not fit into the last output.
    std::array<std::int16_t, 4> held_{};
    std::size_t held_first_ = 0;
    std::size_t held_count_ = 0;
    bool need_reference_ = false;
    CreativeAdpcmState adpcm8_;
    struct CtChannel {
        int predictor = 0;
        int step = 511;
    };
    std::array<CtChannel, 2> ct_{};
};

// Encodes unsigned 8-bit samples as Creative ADPCM data: a reference byte (the first sample),
// then packed codes chosen to follow the samples as closely as the decoder can. The tail of
// the last byte repeats the last sample.
std::vector<std::byte> encode_creative_adpcm(VocCodec codec, std::span<const std::uint8_t> samples);

} // namespace voice
