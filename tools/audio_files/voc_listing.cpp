/*
 * Writes a readable line for each block of voice data, and separately measures how long the data
 * plays. The listing walks from block head to block head and describes each from its fields,
 * carrying over what one block means for the next: a type 8 for the following sound, and a sound's
 * codec for its continuations. Damage is reported to a callback and the walk goes on to the next
 * block. Playing time is found by rendering the data through the player and discarding the
 * samples.
 */
#include "audio_files/voc_listing.h"

#include "voice/voc_blocks.h"
#include "voice/voc_codecs.h"
#include "voice/voc_player.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace voice {

// The result is cut at 511 characters, so text of unbounded length has to be put together by other
// means.
std::string printed(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

namespace {

std::string rate_text(double rate_hz) {
    // Whole rates are shown without decimals: 22050 gives "22050 Hz", while 11111.111 gives
    // "11111.11 Hz".
    if (rate_hz == std::floor(rate_hz))
        return printed("%.0f Hz", rate_hz);
    return printed("%.2f Hz", rate_hz);
}

std::string channels_text(unsigned channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : printed("%u channels", channels);
}

std::uint64_t frames_of(VocCodec codec, unsigned channels, std::size_t bytes, bool new_block) {
    SampleDecoder decoder;
    // A codec that the decoder refuses for this channel count yields 0 frames.
    if (!decoder.begin(codec, static_cast<std::uint8_t>(channels)))
        return 0;
    // In a continuation of these codecs every byte is counted as codes, so 100 bytes at 2 codes
    // each are 200 frames. The decoder's own count below is the one for bytes that start a sound.
    if (!new_block && is_creative_adpcm8(codec))
        return bytes * static_cast<std::uint64_t>(codes_per_byte(codec));
    return decoder.frames_for(bytes);
}

// What a continuation takes over from the sound before it, having no such fields of its own.
struct SoundParameters {
    VocCodec codec;
    unsigned channels;
};

class Lister {
public:
    // Both arguments are kept by reference and must outlive the lister.
    Lister(VoiceBytes &data, const TextSink &out) : data_(data), out_(out) {}
    // Returns false when a block is damaged.
    bool list(std::size_t base_offset, const std::function<void(std::size_t)> &on_damaged);

private:
    std::string describe(const VocBlock &block, bool &damaged);
    void write_text(const VocBlock &block);
    std::string sound(std::optional<VocCodec> codec, std::string_view codec_label,
                      unsigned channels, std::size_t bytes);

    VoiceBytes &data_;
    const TextSink &out_;
    // A type 8 block waiting for its sound: the next type 1 uses it up, and a type 9 discards it.
    std::optional<ExtendedFields> extended_;
    // Tells a continuation with no sound before it, which is damage, from one that follows an
    // unplayable sound, which is not.
    bool sound_seen_ = false;
    std::optional<SoundParameters> last_sound_; // empty after a sound that cannot be played
};

std::string Lister::sound(std::optional<VocCodec> codec, std::string_view codec_label,
                          unsigned channels, std::size_t bytes) {
    std::string out = ", " + channels_text(channels) + ", ";
    sound_seen_ = true;
    if (!codec) {
        // Forgetting the earlier sound keeps a continuation from being counted with the wrong
        // codec.
        last_sound_.reset();
        return out + std::string(codec_label) + " (not playable)";
    }
    last_sound_ = SoundParameters{*codec, channels};
    out += std::string(codec_name(*codec));
    SampleDecoder decoder;
    // A known codec can still be refused for its channel count; the text then names both and gives
    // no frame count.
    if (!decoder.begin(*codec, static_cast<std::uint8_t>(channels)))
        return out + " (not playable in " + channels_text(channels) + ")";
    return out + printed(", %llu frames",
                         static_cast<unsigned long long>(frames_of(*codec, channels, bytes, true)));
}

std::string Lister::describe(const VocBlock &block, bool &damaged) {
    // Sets the damage flag as well as giving the text, so each case with missing fields can return
    // in one step.
    const auto short_block = [&] {
        damaged = true;
        return std::string("too short for its fields");
    };
    switch (static_cast<VocBlockType>(block.type)) {
    case VocBlockType::SoundData: {
        const auto fields = sound_data_fields(block.body);
        if (!fields)
            return "sound: " + short_block();
        // The type 8 is copied and cleared at once, since it holds for one sound only. The block's
        // own time constant and PACK are shown but do not enter the codec, channels or frame
        // count.
        if (extended_) {
            const auto extended = *extended_;
            extended_.reset();
            return printed("sound: rate and codec from the type 8 before it (own time "
                           "constant 0x%02X, PACK %u)",
                           fields->time_constant, fields->pack) +
                   sound(codec_from_pack(extended.pack), printed("PACK %u", extended.pack),
                         extended.channels(), block.body_bytes - SoundDataFieldBytes);
        }
        return "sound: " + rate_text(rate_from_time_constant(fields->time_constant)) +
               printed(" (time constant 0x%02X)", fields->time_constant) +
               sound(codec_from_pack(fields->pack), printed("PACK %u", fields->pack), 1,
                     block.body_bytes - SoundDataFieldBytes);
    }
    case VocBlockType::SoundContinue: {
        std::string out = "continuation";
        if (!sound_seen_) {
            damaged = true;
            return out + ": no sound block before it";
        }
        if (!last_sound_)
            return out + " of a sound that cannot be played";
        return out + printed(", %llu frames more", static_cast<unsigned long long>(frames_of(
                                                       last_sound_->codec, last_sound_->channels,
                                                       block.body_bytes, false)));
    }
    case VocBlockType::Silence: {
        const auto fields = silence_fields(block.body);
        if (!fields)
            return "silence: " + short_block();
        const double rate_hz = rate_from_time_constant(fields->time_constant);
        // The field holds one less than the number of periods: 7999 at 8000 Hz means 8000 periods,
        // or 1.0000 s.
        const unsigned periods = fields->periods + 1u;
        return printed("silence: %u periods at ", periods) + rate_text(rate_hz) +
               printed(" (time constant 0x%02X), %.4f s", fields->time_constant, periods / rate_hz);
    }
    case VocBlockType::Marker: {
        const auto value = u16_field(block.body);
        if (!value)
            return "marker: " + short_block();
        return printed("marker %u (0x%04X)", *value, *value);
    }
    case VocBlockType::RepeatStart: {
        const auto count = u16_field(block.body);
        if (!count)
            return "repeat start: " + short_block();
        // Tested before the count is turned into a number of plays, because this value is a mark
        // and not a count.
        if (*count == VocEndlessRepeat)
            return "repeat start: count 0xFFFF, endless";
        return printed("repeat start: count %u, plays %u times", *count,
                       plays_for_repeat_count(*count));
    }
    case VocBlockType::RepeatEnd:
        return "repeat end";
    case VocBlockType::Extended: {
        const auto fields = extended_fields(block.body);
        if (!fields)
            return "extended: " + short_block();
        // A second type 8 before any sound replaces the first; one too short for its fields has
        // returned above and leaves the earlier one waiting.
        extended_ = fields;
        const auto codec = codec_from_pack(fields->pack);
        return "extended: " +
               rate_text(rate_from_extended(fields->time_constant, fields->channels())) +
               printed(" per channel (time constant 0x%04X), ", fields->time_constant) +
               channels_text(fields->channels()) + ", " +
               (codec ? std::string(codec_name(*codec))
                      : printed("PACK %u (not playable)", fields->pack)) +
               "; for the next sound block";
    }
    case VocBlockType::SoundDataNew: {
        const auto fields = sound_data_new_fields(block.body);
        if (!fields)
            return "sound (new): " + short_block();
        // This block states its own rate, codec and channels, so a waiting type 8 must not reach a
        // later type 1.
        extended_.reset();
        return "sound (new): " + rate_text(fields->rate_hz) + printed(", %u bits", fields->bits) +
               sound(codec_from_format(fields->format), printed("format 0x%04X", fields->format),
                     fields->channels, block.body_bytes - SoundDataNewFieldBytes);
    }
    default:
        return "unknown type, skipped";
    }
}

// The text up to its first NUL or the end of the block, escaped, in pieces as it is read.
void Lister::write_text(const VocBlock &block) {
    out_("text \"");
    std::string shown;
    for (std::size_t at = 0; at < block.body_bytes;) {
        const std::span<const std::byte> piece =
            data_.read(block.body_offset + at, block.body_bytes - at);
        // A read may return less than was asked for, so the position moves on by what came.
        at += piece.size();
        shown.clear();
        for (const std::byte b : piece) {
            const auto u = std::to_integer<unsigned char>(b);
            if (u == 0) {
                // Ends the outer loop too, once the characters before the NUL are written.
                at = block.body_bytes;
                break;
            }
            // Bytes from 0x20 to 0x7E stand as they are; others become an escape, so a line feed
            // shows as \x0A and cannot break the listing.
            shown += u >= 0x20 && u < 0x7F ? std::string(1, static_cast<char>(u))
                                           : printed("\\x%02X", u);
        }
        out_(shown);
    }
    out_("\"");
}

bool Lister::list(std::size_t base_offset, const std::function<void(std::size_t)> &on_damaged) {
    out_("  offset type   length  block\n");
    bool intact = true;
    std::size_t offset = 0;
    while (true) {
        // Empty at the end of the data as well as at a terminator; the offset tells the two apart
        // below.
        const std::optional<VocBlock> block =
            offset < data_.size()
                ? frame_block_head(data_.read(offset, VocBlockHeadBytes), offset, data_.size())
                : std::nullopt;
        if (!block) {
            if (offset < data_.size())
                out_(printed("%8zu    0           terminator\n", base_offset + offset));
            else
                out_(printed("%8zu               end of file, no terminator\n",
                             base_offset + offset));
            return intact;
        }
        // Offsets inside the data are shifted by base_offset: with a base of 26, the first block
        // is shown at 26.
        out_(printed("%8zu  %3u %8zu  ", base_offset + block->offset, block->type,
                     block->declared_length));
        bool damaged = false;
        // describe() takes the fields from the block's head before any other read replaces it.
        if (static_cast<VocBlockType>(block->type) == VocBlockType::Text)
            write_text(*block);
        else
            out_(describe(*block, damaged));
        // A block cut off by the end of the file is still described from the bytes that are there,
        // then marked as damaged.
        if (block->truncated) {
            damaged = true;
            out_(printed(" [runs past the end of the file: %zu of %zu bytes there]",
                         block->body_bytes, block->declared_length));
        }
        out_("\n");
        // Called after the line is complete, so that whatever the callback prints does not land in
        // the middle of it.
        if (damaged) {
            on_damaged(base_offset + block->offset);
            intact = false;
        }
        offset = block->next_offset;
    }
}

// Expects a player already started, and runs it to its end. Each chunk is divided by its own rate,
// because blocks may differ: 4096 frames at 8000 Hz add 0.512 s.
double seconds_of(VocPlayer &player) {
    double seconds = 0;
    std::vector<std::int16_t> scratch(8192);
    while (!player.finished()) {
        const FrameFormat format = player.format();
        const std::size_t frames = player.render(scratch);
        // Stops on a player that gives nothing without being finished, which would otherwise loop
        // forever.
        if (frames == 0)
            break;
        seconds += static_cast<double>(frames) / format.sample_rate_hz;
    }
    return seconds;
}

} // namespace

// Each call has a lister of its own, so no type 8 or sound is carried from one listing to the
// next.
bool list_voc_blocks(VoiceBytes &data, std::size_t base_offset, const TextSink &out,
                     const std::function<void(std::size_t)> &on_damaged) {
    return Lister(data, out).list(base_offset, on_damaged);
}

double seconds_played(std::span<const std::byte> data) {
    VocPlayer player;
    // An endless repeat would otherwise keep the measuring loop from reaching an end.
    player.play_endless_repeats_once(true);
    player.start(data);
    return seconds_of(player);
}

// Reads through data as it plays, so a span taken from a piecewise source before the call may hold
// other bytes afterwards.
double seconds_played(VoiceBytes &data) {
    VocPlayer player;
    player.play_endless_repeats_once(true);
    player.start(data);
    return seconds_of(player);
}

} // namespace voice
