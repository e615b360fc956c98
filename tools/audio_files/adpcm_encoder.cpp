#include "audio_files/adpcm_encoder.h"

#include <cstdlib>
#include <limits>

namespace voice {

AdpcmEncoder::AdpcmEncoder(VocCodec codec)
    : bits_(code_bits_of(codec)), per_byte_(static_cast<std::size_t>(codes_per_byte(codec))) {}

// The code whose decoded sample comes nearest the target, packed into the byte being made.
void AdpcmEncoder::code(std::uint8_t target) {
    // The third 2.6-bit slot holds only the two high bits of a 3-bit code.
    const bool short_slot = bits_ == 3 && slot_ == 2;
    const unsigned code_count = 1u << (short_slot ? 2 : bits_);
    unsigned best_code = 0;
    int best_error = std::numeric_limits<int>::max();
    CreativeAdpcmState best_state = state_;
    for (unsigned c = 0; c < code_count; ++c) {
        CreativeAdpcmState trial = state_;
        const auto code = static_cast<std::uint8_t>(short_slot ? c << 1 : c);
        const int error = std::abs(creative_adpcm_step(trial, code, bits_) - target);
        if (error < best_error) {
            best_error = error;
            best_code = c;
            best_state = trial;
        }
    }
    state_ = best_state;
    const int shift = bits_ == 3 ? (slot_ == 0   ? 5
                                    : slot_ == 1 ? 2
                                                 : 0)
                                 : 8 - bits_ * static_cast<int>(slot_ + 1);
    byte_ |= best_code << shift;
    if (++slot_ == per_byte_) {
        out_->push_back(std::byte{static_cast<std::uint8_t>(byte_)});
        byte_ = 0;
        slot_ = 0;
    }
}

void AdpcmEncoder::push(std::span<const std::uint8_t> samples, std::vector<std::byte> &out) {
    out_ = &out;
    for (const std::uint8_t sample : samples) {
        last_ = sample;
        if (!started_) {
            // The first sample is the reference byte the decoder starts from.
            out.push_back(std::byte{sample});
            state_ = {sample, 0};
            started_ = true;
            continue;
        }
        code(sample);
    }
}

void AdpcmEncoder::finish(std::vector<std::byte> &out) {
    out_ = &out;
    while (slot_ != 0)
        code(last_);
}

} // namespace voice
