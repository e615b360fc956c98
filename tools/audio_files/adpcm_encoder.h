// Creative 8-bit ADPCM encoded as the samples arrive, in pieces of any size: the same bytes as
// encode_creative_adpcm gives for the whole sound, with the memory of one piece.
#pragma once

#include "voice/voc_codecs.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voice {

class AdpcmEncoder {
public:
    explicit AdpcmEncoder(VocCodec codec);
    // Appends the bytes that the samples complete to out.
    void push(std::span<const std::uint8_t> samples, std::vector<std::byte> &out);
    // Appends the last byte, its tail repeating the last sample.
    void finish(std::vector<std::byte> &out);

private:
    void code(std::uint8_t target);

    int bits_;
    std::size_t per_byte_;
    bool started_ = false;
    CreativeAdpcmState state_;
    std::uint8_t last_ = 0x80;
    unsigned byte_ = 0;
    std::size_t slot_ = 0;
    std::vector<std::byte> *out_ = nullptr;
};

} // namespace voice
