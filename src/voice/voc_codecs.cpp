/*
 * Decodes the sample bytes of each codec to 16-bit PCM, and encodes the 8-bit ADPCM codecs by
 * trying codes through the decoder's own step. A SampleDecoder is set up by begin() and then fed a
 * stream in pieces of any size through decode(), which reports the bytes it took and the frames it
 * wrote; bytes not taken must be passed in again. Between calls it keeps the predictor state, the
 * bytes of an unfinished PCM frame and the ADPCM samples that found no room. PCM goes frame by
 * frame through decode_pcm, while ADPCM goes through decode_byte or, for whole runs of 8-bit
 * codes, through step tables built from the same arithmetic.
 */
#include "voice/voc_codecs.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace voice {

namespace {

// The step size for each level, with last_level the highest level in use; entries after it are
// filler that adpcm_next does not reach.
struct AdpcmTable {
    std::array<std::uint8_t, 6> steps;
    std::uint8_t last_level;
    std::uint8_t up_from; // a magnitude this large moves the level up
};

// The DSP's tables. DOSBox-staging's 2-bit table has 6 where the hardware has 16.
constexpr AdpcmTable Adpcm4Table{
    {1, 2, 4, 8, 0, 0},
    3, 5
};
// A 3-bit code has magnitudes 0 to 3, so only the largest raises the level.
constexpr AdpcmTable Adpcm3Table{
    {1, 2, 4, 8, 10, 0},
    4, 3
};
// Magnitudes are just 0 and 1 here, so each code moves the level, down or up, unless it is already
// at that end.
constexpr AdpcmTable Adpcm2Table{
    {1, 2, 4, 8, 16, 32},
    5, 1
};

// Any width but 4 and 3 gets the 2-bit table, so the 0 that code_bits_of returns for other codecs
// must not reach this.
constexpr const AdpcmTable &table_for(int code_bits) {
    return code_bits == 4 ? Adpcm4Table : code_bits == 3 ? Adpcm3Table : Adpcm2Table;
}

// One step of the DSP's decoder: the new sample and level after a code.
constexpr CreativeAdpcmState adpcm_next(CreativeAdpcmState state, std::uint8_t code,
                                        int code_bits) {
    const AdpcmTable &table = table_for(code_bits);
    // The top bit is the sign and the rest the magnitude. For 4-bit code 13 at sample 128 and
    // level 1, the sign is set, the magnitude is 5 and the step 2, so delta is 5 * 2 + 1 = 11, the
    // sample falls to 117 and the level rises to 2.
    const int sign = code >> (code_bits - 1) & 1;
    const int magnitude = code & ((1 << (code_bits - 1)) - 1);
    const int step = table.steps[state.level];
    // The half step makes a magnitude of 0 still move the sample, except at level 0, where half of
    // 1 rounds down to 0.
    const int delta = magnitude * step + step / 2;
    // Held to 0..255 before the narrowing below, which would otherwise wrap a loud peak round to
    // the other extreme.
    const int sample =
        sign != 0 ? std::max(0, state.sample - delta) : std::min(255, state.sample + delta);
    state.sample = static_cast<std::uint8_t>(sample);
    // The level changes after its step was used, so it takes effect from the next code on. Both
    // bounds keep it a valid index into steps.
    if (magnitude == 0 && state.level > 0)
        --state.level;
    else if (magnitude >= table.up_from && state.level < table.last_level)
        ++state.level;
    return state;
}

// Every step of one code width worked out ahead: decoding a code is then one lookup. The
// state (level, sample) and the code index the table; an entry holds the next state as
// level << 8 | sample.
template <int CodeBits> struct AdpcmStepTable {
    // Level numbers start at 0, hence one more than last_level.
    static constexpr std::size_t Levels = table_for(CodeBits).last_level + 1u;
    std::array<std::uint16_t, (Levels * 256) << CodeBits> next{};

    constexpr AdpcmStepTable() {
        for (std::size_t level = 0; level < Levels; ++level)
            for (std::size_t sample = 0; sample < 256; ++sample)
                for (std::size_t code = 0; code < (1u << CodeBits); ++code) {
                    const CreativeAdpcmState after = adpcm_next(
                        {static_cast<std::uint8_t>(sample), static_cast<std::uint8_t>(level)},
                        static_cast<std::uint8_t>(code), CodeBits);
                    // The highest level is 5, so level and sample together fit in 16 bits.
                    next[index(level, sample, code)] =
                        static_cast<std::uint16_t>(after.level << 8 | after.sample);
                }
    }
    // The constructor and step_by_table share this layout. With 4-bit codes, level 1, sample 128
    // and code 13 give (384 << 4) | 13 = 6157, whose entry is 2 << 8 | 117. A code wider than
    // CodeBits would spill into the sample's bits.
    static constexpr std::size_t index(std::size_t level, std::size_t sample, std::size_t code) {
        return ((level << 8 | sample) << CodeBits) | code;
    }
};

// Being constexpr, the three tables are worked out at compile time and cost nothing at start-up.
// They hold 16384, 10240 and 6144 entries of two bytes.
constexpr AdpcmStepTable<4> Adpcm4Steps;
constexpr AdpcmStepTable<3> Adpcm3Steps;
constexpr AdpcmStepTable<2> Adpcm2Steps;

template <int CodeBits>
inline std::uint8_t step_by_table(const AdpcmStepTable<CodeBits> &table, CreativeAdpcmState &state,
                                  unsigned code) {
    // Gives the same result as creative_adpcm_step, as the entries come from adpcm_next. The level
    // must be one that this code width has, or the index runs past the table.
    const std::uint16_t next =
        table.next[AdpcmStepTable<CodeBits>::index(state.level, state.sample, code)];
    state.sample = static_cast<std::uint8_t>(next & 0xFF);
    state.level = static_cast<std::uint8_t>(next >> 8);
    return state.sample;
}

// Factors in 256ths, indexed by magnitude: 0 to 3 shrink the step to about 0.9 of itself, and 4 to
// 7 grow it by up to about 2.4 times.
constexpr std::array<int, 8> CtStepFactor{230, 230, 230, 230, 307, 409, 512, 614};

std::int16_t ct_step(int &predictor, int &step, std::uint8_t code) {
    const int magnitude = code & 7;
    // Uses the step as it was before this code. From predictor 0 and step 511, code 5 gives 11 *
    // 511 >> 3 = 702 as the new predictor, and the step becomes 409 * 511 >> 8 = 816.
    const int diff = ((2 * magnitude + 1) * step) >> 3;
    // A leaky predictor: it decays towards zero before the difference is added.
    predictor = ((predictor * 254) >> 8) + ((code & 8) != 0 ? -diff : diff);
    predictor = std::clamp(predictor, -32768, 32767);
    // The floor of 511 stops a run of small codes from shrinking the step to nothing, after which
    // it could not grow again.
    step = std::clamp((CtStepFactor[static_cast<std::size_t>(magnitude)] * step) >> 8, 511, 32767);
    return static_cast<std::int16_t>(predictor);
}

// The codes of one byte, most significant bits first.
std::size_t unpack_codes(std::uint8_t byte, int code_bits, std::array<std::uint8_t, 4> &codes) {
    // Returns how many entries of codes were set; the others are left alone.
    switch (code_bits) {
    case 4:
        codes[0] = static_cast<std::uint8_t>(byte >> 4);
        codes[1] = static_cast<std::uint8_t>(byte & 0x0F);
        return 2;
    case 3:
        // The 2 bits left at the bottom are decoded as a 3-bit code whose lowest bit is 0.
        codes[0] = static_cast<std::uint8_t>(byte >> 5 & 7);
        // As an example, 0xB7 is 101 101 11 in binary and gives the codes 5, 5 and 6.
        codes[1] = static_cast<std::uint8_t>(byte >> 2 & 7);
        codes[2] = static_cast<std::uint8_t>((byte & 3) << 1);
        return 3;
    default:
        // The shifts run 6, 4, 2, 0, so 0x1B gives 0, 1, 2, 3.
        for (std::size_t i = 0; i < 4; ++i)
            codes[i] = static_cast<std::uint8_t>(byte >> (6 - 2 * i) & 3);
        return 4;
    }
}

} // namespace

// The step computed directly, without the tables. The encoder relies on it matching them, so that
// it predicts exactly what decode() will produce.
std::uint8_t creative_adpcm_step(CreativeAdpcmState &state, std::uint8_t code, int code_bits) {
    state = adpcm_next(state, code, code_bits);
    return state.sample;
}

int code_bits_of(VocCodec codec) {
    switch (codec) {
    case VocCodec::Adpcm4:
        return 4;
    case VocCodec::Adpcm3:
        return 3;
    case VocCodec::Adpcm2:
        return 2;
    // AdpcmCt4 gets 0 as well: its codes go through ct_step, not through the level tables.
    default:
        return 0;
    }
}

int codes_per_byte(VocCodec codec) {
    switch (codec) {
    case VocCodec::Adpcm4:
    case VocCodec::AdpcmCt4:
        return 2;
    case VocCodec::Adpcm3:
        return 3;
    case VocCodec::Adpcm2:
        return 4;
    default:
        return 1;
    }
}

std::int16_t unsigned8_to_s16(std::uint8_t value) {
    // 0 gives -32768, 128 gives 0 and 255 gives 32512.
    return static_cast<std::int16_t>((value - 128) * 256);
}

std::uint8_t s16_to_unsigned8(std::int16_t value) {
    // Adding 128 rounds to the nearest step, and min() catches the top, where 32767 would come out
    // as 256. A value made by unsigned8_to_s16 comes back unchanged.
    return static_cast<std::uint8_t>(std::min(255, (value + 32768 + 128) >> 8));
}

std::int16_t alaw_to_s16(std::uint8_t value) {
    // A-law is stored with every other bit inverted, which the XOR undoes; a set sign bit then
    // means positive.
    const int a = value ^ 0x55;
    const int exponent = a >> 4 & 7;
    const int mantissa = a & 0x0F;
    // The 8 puts the result in the middle of its interval, and from exponent 1 up 0x100 restores
    // the implied leading bit. There is no zero: 0xD5 gives 8 and 0x55 gives -8.
    const int magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

std::int16_t mulaw_to_s16(std::uint8_t value) {
    // Mu-law is stored with all its bits inverted, and here a set sign bit means negative.
    const int u = ~value & 0xFF;
    const int exponent = u >> 4 & 7;
    const int mantissa = u & 0x0F;
    // The bias 0x84 is added before the shift and taken off after it, so 0xFF gives exactly 0 and
    // 0x00 gives -(252 * 128 - 132) = -32124.
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<std::int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

// The old state is dropped before the checks, so a refused call also loses the stream that was
// being decoded.
bool SampleDecoder::begin(VocCodec codec, std::uint8_t channels) {
    *this = SampleDecoder{};
    if (channels < 1 || channels > 2)
        return false;
    // The DSP has no stereo ADPCM mode, so no such data comes from real hardware.
    if (is_creative_adpcm8(codec) && channels != 1)
        return false;
    codec_ = codec;
    channels_ = channels;
    // The next byte will be taken as a raw sample. Data that continues a stream must therefore go
    // to the same decoder without another begin(), or its first codes would be read as a
    // reference.
    need_reference_ = is_creative_adpcm8(codec);
    return true;
}

// Meaningful for the PCM codecs, such as 4 bytes for 16-bit stereo; ADPCM is counted in codes
// instead.
std::size_t SampleDecoder::frame_bytes() const {
    return (codec_ == VocCodec::Signed16 ? 2u : 1u) * channels_;
}

// The frames that decode() would give for this many more bytes with enough room, including what is
// kept from earlier calls. It changes no state.
std::uint64_t SampleDecoder::frames_for(std::size_t byte_count) const {
    const std::uint64_t n = byte_count;
    switch (codec_) {
    case VocCodec::Unsigned8:
    case VocCodec::Signed16:
    case VocCodec::ALaw:
    case VocCodec::MuLaw:
        // With 3 bytes kept of a 16-bit stereo frame, 6 more give 9 / 4 = 2 frames, and one byte
        // stays over.
        return (partial_bytes_ + n) / frame_bytes();
    case VocCodec::AdpcmCt4:
        return held_count_ + (channels_ == 2 ? n : 2 * n);
    default: {
        const auto per_byte = static_cast<std::uint64_t>(codes_per_byte(codec_));
        // The reference byte gives one sample and the others per_byte each: 5 bytes of fresh
        // Adpcm3 give 1 + 4 * 3 = 13. Zero is handled apart because n - 1 would wrap.
        if (need_reference_)
            return held_count_ + (n == 0 ? 0 : 1 + (n - 1) * per_byte);
        return held_count_ + n * per_byte;
    }
    }
}

std::int16_t SampleDecoder::pcm_sample(const std::byte *bytes) const {
    const auto first = std::to_integer<std::uint8_t>(bytes[0]);
    switch (codec_) {
    case VocCodec::Signed16:
        // The cast turns the upper half of the range negative, so FF FF becomes -1.
        return static_cast<std::int16_t>(first | std::to_integer<unsigned>(bytes[1]) << 8);
    case VocCodec::ALaw:
        return alaw_to_s16(first);
    case VocCodec::MuLaw:
        return mulaw_to_s16(first);
    default:
        return unsigned8_to_s16(first);
    }
}

std::size_t SampleDecoder::decode_pcm(std::span<const std::byte> in, std::span<std::int16_t> out,
                                      std::size_t frame_limit, std::size_t &used) {
    const std::size_t bytes_per_frame = frame_bytes();
    const std::size_t bytes_per_sample = bytes_per_frame / channels_;
    std::size_t frames = 0;
    while (frames < frame_limit) {
        const std::byte *frame = nullptr;
        // A frame begun in an earlier call is finished first. Only the first pass can come here,
        // since partial_bytes_ is then 0 until the loop ends.
        if (partial_bytes_ > 0) {
            const std::size_t missing = bytes_per_frame - partial_bytes_;
            if (in.size() - used < missing)
                break;
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(used), missing,
                        partial_.begin() + static_cast<std::ptrdiff_t>(partial_bytes_));
            used += missing;
            // Clears just the count; the bytes stay in partial_ and are read below before anything
            // overwrites them.
            partial_bytes_ = 0;
            frame = partial_.data();
        } else {
            if (in.size() - used < bytes_per_frame)
                break;
            frame = in.data() + used;
            used += bytes_per_frame;
        }
        for (std::size_t c = 0; c < channels_; ++c)
            out[frames * channels_ + c] = pcm_sample(frame + c * bytes_per_sample);
        ++frames;
    }
    const std::size_t rest = in.size() - used;
    // Keeps a tail too short to finish a frame, so the caller need not pass it again. If the loop
    // stopped because out was full, a rest that would finish a frame is left unused for the next
    // call.
    if (rest > 0 && rest < bytes_per_frame - partial_bytes_) {
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(used), rest,
                    partial_.begin() + static_cast<std::ptrdiff_t>(partial_bytes_));
        partial_bytes_ += rest;
        used = in.size();
    }
    return frames;
}

void SampleDecoder::decode_byte(std::uint8_t byte, std::array<std::int16_t, 4> &samples,
                                std::size_t &count) {
    if (codec_ == VocCodec::AdpcmCt4) {
        // Stereo takes the high nibble for the left channel, the low one for the right.
        const std::size_t right = channels_ == 2 ? 1 : 0;
        // In mono both nibbles run through the same state, so the high one, which comes first in
        // time, must be stepped first.
        samples[0] = ct_step(ct_[0].predictor, ct_[0].step, static_cast<std::uint8_t>(byte >> 4));
        samples[1] =
            ct_step(ct_[right].predictor, ct_[right].step, static_cast<std::uint8_t>(byte & 0x0F));
        count = 2;
        return;
    }
    // The first byte of a stream is the starting sample itself, and the level starts at 0.
    if (need_reference_) {
        need_reference_ = false;
        adpcm8_ = CreativeAdpcmState{byte, 0};
        samples[0] = unsigned8_to_s16(byte);
        count = 1;
        return;
    }
    const int bits = code_bits_of(codec_);
    std::array<std::uint8_t, 4> codes{};
    count = unpack_codes(byte, bits, codes);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = unsigned8_to_s16(creative_adpcm_step(adpcm8_, codes[i], bits));
}

namespace {

// Whole bytes of 8-bit ADPCM codes while out has room for all of a byte's samples; what is left
// for a byte that does not fit goes through decode_byte, which holds samples back.
template <int CodeBits>
std::size_t adpcm8_run(const AdpcmStepTable<CodeBits> &table, CreativeAdpcmState &state,
                       std::span<const std::byte> in, std::size_t &used,
                       std::span<std::int16_t> out) {
    // Must equal what unpack_codes returns for this width.
    constexpr std::size_t PerByte = CodeBits == 4 ? 2 : CodeBits == 3 ? 3 : 4;
    std::size_t frames = 0;
    std::int16_t *to = out.data();
    // Stops before a byte whose samples would not all fit. With 3 samples a byte and room for 8,
    // two bytes give 6, and the third is left for decode_byte.
    while (used < in.size() && frames + PerByte <= out.size()) {
        std::array<std::uint8_t, 4> codes{};
        unpack_codes(std::to_integer<std::uint8_t>(in[used++]), CodeBits, codes);
        for (std::size_t i = 0; i < PerByte; ++i)
            to[frames++] = unsigned8_to_s16(step_by_table(table, state, codes[i]));
    }
    return frames;
}

} // namespace

std::size_t SampleDecoder::decode_adpcm8_bytes(std::span<const std::byte> in, std::size_t &used,
                                               std::span<std::int16_t> out) {
    // The codec is chosen once for a whole run, so the inner loop has its code width fixed at
    // compile time. The reference byte must already be consumed, or it would be decoded as codes.
    switch (codec_) {
    case VocCodec::Adpcm4:
        return adpcm8_run(Adpcm4Steps, adpcm8_, in, used, out);
    case VocCodec::Adpcm3:
        return adpcm8_run(Adpcm3Steps, adpcm8_, in, used, out);
    default:
        return adpcm8_run(Adpcm2Steps, adpcm8_, in, used, out);
    }
}

DecodeResult SampleDecoder::decode(std::span<const std::byte> in, std::span<std::int16_t> out) {
    // In stereo an odd last element of out is left untouched.
    const std::size_t frame_limit = out.size() / channels_;
    DecodeResult result;
    switch (codec_) {
    case VocCodec::Unsigned8:
    case VocCodec::Signed16:
    case VocCodec::ALaw:
    case VocCodec::MuLaw:
        result.frames = decode_pcm(in, out, frame_limit, result.bytes_used);
        return result;
    default:
        break;
    }
    // Every byte of the ADPCM codecs gives whole samples; in stereo (0x0200 only) one byte is
    // exactly one frame, so nothing is ever held back there.
    std::size_t &frames = result.frames;
    // Samples held from the last call go out first, to keep their order; any that still do not fit
    // stay held. When the main loop below runs, none are left.
    for (; held_count_ > 0 && frames < frame_limit; --held_count_)
        out[frames++] = held_[held_first_++];
    std::array<std::int16_t, 4> samples{};
    while (frames < frame_limit && result.bytes_used < in.size()) {
        if (!need_reference_ && is_creative_adpcm8(codec_)) {
            frames += decode_adpcm8_bytes(in, result.bytes_used,
                                          out.subspan(frames, frame_limit - frames));
            // Otherwise there is input left but room for only part of a byte's samples, and
            // decode_byte takes that byte.
            if (frames == frame_limit || result.bytes_used == in.size())
                break;
        }
        std::size_t count = 0;
        decode_byte(std::to_integer<std::uint8_t>(in[result.bytes_used++]), samples, count);
        if (channels_ == 2) {
            out[2 * frames] = samples[0];
            out[2 * frames + 1] = samples[1];
            ++frames;
            continue;
        }
        // Splits one byte's samples between out and held_. With room for one sample, a 2-bit byte
        // writes one and holds three; held_ is empty by now, so nothing is overwritten.
        std::size_t i = 0;
        for (; i < count && frames < frame_limit; ++i)
            out[frames++] = samples[i];
        held_first_ = 0;
        for (held_count_ = 0; i < count; ++i)
            held_[held_count_++] = samples[i];
    }
    return result;
}

// A greedy search: each slot gets the code whose decoded sample lies nearest its target. The
// result is the reference byte followed by packed codes, or nothing for no samples or another
// codec.
std::vector<std::byte> encode_creative_adpcm(VocCodec codec,
                                             std::span<const std::uint8_t> samples) {
    std::vector<std::byte> data;
    if (samples.empty() || !is_creative_adpcm8(codec))
        return data;
    const int bits = code_bits_of(codec);
    const auto per_byte = static_cast<std::size_t>(codes_per_byte(codec));
    data.push_back(std::byte{samples[0]});
    CreativeAdpcmState state{samples[0], 0};
    const std::size_t codes_needed = samples.size() - 1;
    // Rounded up to whole bytes: 5 samples in Adpcm3 need 4 codes, so 2 bytes, and decode back to
    // 7 samples.
    const std::size_t byte_count = (codes_needed + per_byte - 1) / per_byte;
    for (std::size_t b = 0; b < byte_count; ++b) {
        unsigned byte = 0;
        for (std::size_t slot = 0; slot < per_byte; ++slot) {
            // Slots past the last sample aim at that sample again, so the padding stays close to
            // it.
            const std::size_t index = std::min(1 + b * per_byte + slot, samples.size() - 1);
            const int target = samples[index];
            // The third 2.6-bit slot holds only the two high bits of a 3-bit code.
            const bool short_slot = bits == 3 && slot == 2;
            const unsigned code_count = 1u << (short_slot ? 2 : bits);
            unsigned best_code = 0;
            int best_error = std::numeric_limits<int>::max();
            CreativeAdpcmState best_state = state;
            for (unsigned c = 0; c < code_count; ++c) {
                CreativeAdpcmState trial = state;
                // The short slot tries 0, 2, 4 and 6, the only codes that the decoder can read
                // from it.
                const auto code = static_cast<std::uint8_t>(short_slot ? c << 1 : c);
                const int error = std::abs(creative_adpcm_step(trial, code, bits) - target);
                // On a tie the lowest code wins. The first trial always beats the starting error,
                // so best_state is always one that was decoded.
                if (error < best_error) {
                    best_error = error;
                    best_code = c;
                    best_state = trial;
                }
            }
            // Goes on from what the decoder will hold, not from the target, so each choice makes
            // up for the error before it.
            state = best_state;
            // The slots of 3-bit codes start at bits 5, 2 and 0, those of 4-bit codes at 4 and 0,
            // and those of 2-bit codes at 6, 4, 2 and 0. In the short slot best_code is still the
            // bare two bits, so a 3 stored here decodes as 6.
            const int shift = bits == 3 ? (slot == 0   ? 5
                                           : slot == 1 ? 2
                                                       : 0)
                                        : 8 - bits * static_cast<int>(slot + 1);
            byte |= best_code << shift;
        }
        data.push_back(std::byte{static_cast<std::uint8_t>(byte)});
    }
    return data;
}

} // namespace voice
