/*
 * Turns 16-bit frames into the sound blocks of a voice file and hands them to a sink. begin checks
 * the format and fills plan_, which holds the block type, the fields and the frame size; push
 * converts samples into data_ and sends the blocks that are full; end sends the rest. The calls
 * must come in that order, with one writer for each sound, because begin does not reset data_,
 * first_written_ or ok_. Once the sink refuses, ok_ stays false and nothing more is sent.
 */
#include "audio_files/voc_stream_writer.h"

#include "audio_files/little_endian.h"
#include "voice/channel_map.h"
#include "voice/voc_codecs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace voice {

namespace {

// Type 1 rates: what a time constant byte can express.
bool fits_time_constant(double rate_hz) {
    // A time constant byte stands for 1000000 / (256 - byte) Hz, so byte 0 gives 3906.25 Hz and
    // byte 255 gives 1 MHz. The half hertz of slack lets the whole number 3906 pass, while 3905
    // fails.
    return rate_hz >= 3906.25 - 0.5 && rate_hz <= 1e6;
}

// A rate a time constant gives to the nearest hertz keeps its block type.
bool keeps_rate(double given_hz, double rate_hz) {
    // For 22222 Hz, a constant that gives 1000000 / 45 = 22222.22 Hz is close enough. For 11025
    // Hz, 1000000 / 91 = 10989.01 Hz is not, so begin looks to type 9.
    return std::fabs(given_hz - rate_hz) < 0.5;
}

std::uint8_t type9_bits(VocCodec codec) {
    if (codec == VocCodec::Signed16)
        return 16;
    // A codec without a code size of its own, where code_bits_of gives 0, is stored as 8 bits a
    // sample.
    const int code_bits = code_bits_of(codec);
    return static_cast<std::uint8_t>(code_bits != 0 ? code_bits : 8);
}

// The 12 bytes of fields that open a type 9 body: rate (4), bits (1), channels (1), format (2) and
// four zero bytes. flush counts them against the size of the first block.
std::vector<std::byte> type9_head(VocCodec codec, std::uint32_t rate_hz, std::uint8_t channels) {
    std::vector<std::byte> head;
    put_u32(head, rate_hz);
    head.push_back(std::byte{type9_bits(codec)});
    head.push_back(std::byte{channels});
    put_u16(head, format_of(codec));
    put_u32(head, 0);
    return head;
}

} // namespace

std::string_view voc_write_error_text(VocWriteError error) {
    switch (error) {
    case VocWriteError::None:
        return "no error";
    case VocWriteError::Codec:
        return "that codec cannot be written";
    case VocWriteError::Channels:
        return "only mono and stereo can be written";
    case VocWriteError::Rate:
        return "the sample rate cannot be expressed in this block type";
    }
    // Reached only by a value outside the enumerators; each of those returns above.
    return "?";
}

std::vector<std::byte> voc_file_header(std::uint16_t version) {
    std::vector<std::byte> header;
    for (char c : VocSignature)
        header.push_back(std::byte(c));
    header.push_back(std::byte{0x1A});
    put_u16(header, VocFileHeaderBytes);
    put_u16(header, version);
    // The check value is computed from the version, so the two fields have to be written from the
    // same number.
    put_u16(header, check_value_for(version));
    return header;
}

// The limit is cut to VocMaxBodyBytes because a block's length field has only three bytes. It
// covers the whole body, so the fields of the first block take their share of it.
VocSoundWriter::VocSoundWriter(ByteSink sink, std::size_t block_data_bytes)
    : sink_(std::move(sink)), block_data_bytes_(std::min(block_data_bytes, VocMaxBodyBytes)) {}

VocSoundWritten VocSoundWriter::begin(const VocSoundFormat &format) {
    VocSoundWritten written;
    format_ = format;
    plan_ = Plan{};
    const double rate = format.rate_hz;
    if (format.channels < 1 || format.channels > 2) {
        written.error = VocWriteError::Channels;
        return written;
    }
    const bool in_type9_range = rate >= VocMinRateHz && rate <= VocMaxRateHz;
    // Sets all of the plan except frame_bytes, which stays 1 unless the caller sets it for wider
    // frames.
    const auto use_type9 = [&](std::uint8_t channels) {
        plan_.type = VocBlockType::SoundDataNew;
        plan_.head = type9_head(format.codec, format.rate_hz, channels);
        plan_.out_channels = channels;
        written.rate_hz = rate;
        written.needs_version_120 = true;
    };
    switch (format.codec) {
    case VocCodec::Signed16:
        if (!in_type9_range) {
            written.error = VocWriteError::Rate;
            return written;
        }
        use_type9(format.channels);
        plan_.frame_bytes = 2u * format.channels;
        return written;
    case VocCodec::Unsigned8:
        if (format.channels == 2) {
            // 8-bit stereo prefers a type 8 block with a 16-bit time constant. At 22050 Hz the
            // constant gives 256000000 / (2 * 5805) = 22049.96 Hz, which is kept; at 44100 Hz the
            // nearest ones miss by more than 7 Hz, so type 9 is used unless time-constant blocks
            // were asked for.
            const std::uint16_t time_constant = extended_time_constant_for_rate(rate, 2);
            const double given = rate_from_extended(time_constant, 2);
            if (format.time_constant_blocks || !keeps_rate(given, rate)) {
                if (!format.time_constant_blocks && in_type9_range) {
                    use_type9(2);
                    plan_.frame_bytes = 2;
                    return written;
                }
            }
            // The lowest stereo rate of a 16-bit time constant is 256000000 / (2 * 65536) =
            // 1953.125 Hz, again with half a hertz of slack.
            if (rate < 1953.125 - 0.5 || rate > VocMaxRateHz) {
                written.error = VocWriteError::Rate;
                return written;
            }
            put_u16(plan_.extended, time_constant);
            plan_.extended.push_back(std::byte{0});
            // After the time constant and a zero pack byte comes the mode byte, where 1 means
            // stereo.
            plan_.extended.push_back(std::byte{1});
            // Players that know no type 8 still find a plausible rate in the type 1.
            plan_.head = {std::byte{time_constant_for_rate(rate)}, std::byte{0}};
            plan_.out_channels = 2;
            plan_.frame_bytes = 2;
            written.rate_hz = given;
            written.needs_version_120 = true;
            return written;
        }
        [[fallthrough]];
    case VocCodec::Adpcm4:
    case VocCodec::Adpcm3:
    case VocCodec::Adpcm2: {
        // Only ADPCM can set this: 8-bit stereo has returned above, and 8-bit mono falls through
        // to here with one channel.
        written.downmixed = format.channels == 2;
        if (format.codec != VocCodec::Unsigned8)
            adpcm_.emplace(format.codec);
        const std::uint8_t time_constant = time_constant_for_rate(rate);
        const double given = rate_from_time_constant(time_constant);
        // Type 1 is used when its constant gives the rate to the nearest hertz. When time-constant
        // blocks are asked for, this test is skipped and any rate in the byte's range is accepted,
        // rounded to what the constant gives.
        if (!format.time_constant_blocks &&
            (!fits_time_constant(rate) || !keeps_rate(given, rate))) {
            if (!in_type9_range) {
                written.error = VocWriteError::Rate;
                return written;
            }
            use_type9(1);
            return written;
        }
        if (!fits_time_constant(rate)) {
            written.error = VocWriteError::Rate;
            return written;
        }
        // plan_.type is still SoundData from the reset, and needs_version_120 stays false, so such
        // a sound fits a version 1.10 file.
        plan_.head = {std::byte{time_constant}, std::byte{pack_of(format.codec)}};
        written.rate_hz = given;
        return written;
    }
    default:
        written.error = VocWriteError::Codec;
        return written;
    }
}

bool VocSoundWriter::push(std::span<const std::int16_t> samples) {
    if (!ok_)
        return false;
    if (format_.codec == VocCodec::Signed16) {
        // Samples go straight into data_, behind whatever an earlier push left there that did not
        // fill a block.
        const std::size_t at = data_.size();
        data_.resize(at + samples.size() * 2);
        std::byte *to = data_.data() + at;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, samples.data(), samples.size() * 2);
        } else {
            for (const std::int16_t sample : samples) {
                const auto value = static_cast<std::uint16_t>(sample);
                *to++ = std::byte(value & 0xFF);
                *to++ = std::byte(value >> 8);
            }
        }
    } else {
        // Scratch space for 8-bit samples, cleared on each push. In spite of its name it holds
        // interleaved stereo when the output has two channels. Mixing down pairs samples from the
        // start of each push, so a push must hold whole frames; the sum is made in int, so 30000 +
        // 30000 does not overflow.
        mono_.clear();
        if (plan_.out_channels == format_.channels) {
            for (const std::int16_t sample : samples)
                mono_.push_back(s16_to_unsigned8(sample));
        } else {
            // ADPCM plays in mono only: the mean of the two channels.
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
                mono_.push_back(
                    s16_to_unsigned8(static_cast<std::int16_t>((samples[i] + samples[i + 1]) / 2)));
        }
        if (adpcm_)
            adpcm_->push(mono_, data_);
        else
            for (const std::uint8_t sample : mono_)
                data_.push_back(std::byte{sample});
    }
    return flush(false);
}

bool VocSoundWriter::end() {
    // The encoder's finish gets data_ to add to, so it has to run before the last flush.
    if (adpcm_)
        adpcm_->finish(data_);
    return flush(true);
}

// Sends every whole block the data holds; the last one too when last.
bool VocSoundWriter::flush(bool last) {
    std::size_t at = 0;
    while (ok_) {
        // With a limit of 101 bytes, a 12-byte head and 4-byte frames, the first block takes 89 /
        // 4 * 4 = 88 bytes of data and later ones 100.
        const std::size_t head_bytes = first_written_ ? 0 : plan_.head.size();
        // Whole frames in every block, so that no reader has to join a frame across blocks.
        const std::size_t room = (block_data_bytes_ - std::min(head_bytes, block_data_bytes_)) /
                                 plan_.frame_bytes * plan_.frame_bytes;
        const std::size_t left = data_.size() - at;
        // Less than a full block waits for the next push. On the last call the remainder goes out
        // too, and a sound with no samples still gets its first block, made of the fields alone.
        if (left < room && !(last && (left > 0 || !first_written_)))
            break;
        if (left == 0 && first_written_)
            break;
        const std::size_t take = std::min(room, left);
        const auto piece = std::span(data_).subspan(at, take);
        if (!first_written_) {
            // The type 8 block must come directly before the type 1 block it applies to.
            if (!plan_.extended.empty())
                block(VocBlockType::Extended, {}, plan_.extended);
            block(plan_.type, plan_.head, piece);
            first_written_ = true;
        } else {
            block(VocBlockType::SoundContinue, {}, piece);
        }
        at += take;
        if (at == data_.size())
            break;
    }
    // Sent bytes are removed once, after the loop, since piece is a view into data_ and erasing
    // for each block would move the rest every time.
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(at));
    return ok_;
}

bool VocSoundWriter::block(VocBlockType type, std::span<const std::byte> head,
                           std::span<const std::byte> data) {
    const std::size_t length = head.size() + data.size();
    // The type byte, then the length in three bytes, low byte first: 300 becomes 2C 01 00.
    const std::byte block_head[4] = {std::byte(static_cast<std::uint8_t>(type)),
                                     std::byte(length & 0xFF), std::byte(length >> 8 & 0xFF),
                                     std::byte(length >> 16 & 0xFF)};
    // A block reaches the sink in up to three calls, with empty parts left out. The chain stops at
    // the first refusal, and ok_ then keeps later blocks from being sent.
    ok_ =
        ok_ && sink_(block_head) && (head.empty() || sink_(head)) && (data.empty() || sink_(data));
    return ok_;
}

} // namespace voice
