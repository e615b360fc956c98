#include "voice/voc_player.h"

#include <algorithm>
#include <cmath>

namespace voice {

namespace {

// A new sound cut off within its first few bytes is taken for no sound at all. 16-bit writers
// that give a block 8 bytes too few leave its last samples to be read as the header of
// another block, whose "samples" are then a handful of bytes at a random rate: a full-scale
// click if they were played.
constexpr std::size_t MinCutSoundBytes = 16;

bool cut_sound_plays(const VocBlock &block) {
    switch (static_cast<VocBlockType>(block.type)) {
    case VocBlockType::SoundData:
        return block.body_bytes >= SoundDataFieldBytes + MinCutSoundBytes;
    case VocBlockType::SoundDataNew:
        return block.body_bytes >= SoundDataNewFieldBytes + MinCutSoundBytes;
    case VocBlockType::SoundContinue:
        return true;
    default:
        return false;
    }
}

} // namespace

void VocPlayer::start(std::span<const std::byte> voice_data) {
    start_play(voice_data, nullptr, voice_data.size());
}

void VocPlayer::start(VoiceBytes &voice_data) {
    start_play({}, &voice_data, voice_data.size());
}

void VocPlayer::start_play(std::span<const std::byte> buffer, VoiceBytes *source,
                           std::size_t size) {
    const bool endless_once = endless_once_;
    *this = VocPlayer{};
    endless_once_ = endless_once;
    data_ = buffer;
    source_ = source;
    data_size_ = size;
    finished_ = false;
    end_reason_ = VocEnd::Playing;
    advance();
}

std::span<const std::byte> VocPlayer::bytes_at(std::size_t offset, std::size_t count) {
    if (source_ != nullptr)
        return source_->read(offset, count);
    return data_.subspan(offset, std::min(count, data_.size() - offset));
}

std::optional<VocBlock> VocPlayer::block_at(std::size_t offset) {
    if (offset >= data_size_)
        return std::nullopt;
    return frame_block_head(bytes_at(offset, VocBlockHeadBytes), offset, data_size_);
}

FrameFormat VocPlayer::format() const {
    return format_;
}

bool VocPlayer::finished() const {
    return finished_;
}

void VocPlayer::end_loop() {
    // With no repeat under way there is nothing to end; a later repeat plays normally.
    if (loop_.active)
        loop_.break_requested = true;
}

std::optional<std::uint16_t> VocPlayer::take_marker() {
    const std::optional<std::uint16_t> marker = marker_;
    marker_.reset();
    return marker;
}

std::size_t VocPlayer::render(std::span<std::int16_t> out) {
    const FrameFormat call_format = format_;
    const std::size_t frame_limit = out.size() / call_format.channels;
    std::size_t frames = 0;
    while (!finished_ && frames < frame_limit && format_ == call_format) {
        std::span<std::int16_t> room = out.subspan(frames * call_format.channels);
        std::size_t written = 0;
        if (segment_ == Segment::Sound) {
            const DecodeResult result = decoder_.decode(bytes_at(sound_at_, sound_left_), room);
            sound_at_ += result.bytes_used;
            sound_left_ -= result.bytes_used;
            written = result.frames;
            if (frames_to_cut_ > 0)
                fade_towards_cut(room, written);
        } else {
            written = static_cast<std::size_t>(
                std::min<std::uint64_t>(silence_frames_, frame_limit - frames));
            std::fill_n(room.begin(), written * call_format.channels, std::int16_t{0});
            silence_frames_ -= written;
        }
        frames += written;
        if (loop_.active)
            loop_.frames_in_pass += written;
        // Looking ahead as soon as a segment runs dry keeps format() and finished() true to
        // what comes next, and stops this call at a change of format.
        advance();
    }
    return frames;
}

bool VocPlayer::segment_ready() {
    switch (segment_) {
    case Segment::Sound:
        if (decoder_.frames_for(sound_left_) > 0)
            return true;
        // Too few bytes for a frame: the decoder keeps them for a continuation block.
        decoder_.decode(bytes_at(sound_at_, sound_left_), {});
        sound_left_ = 0;
        break;
    case Segment::Silence:
        if (silence_frames_ > 0)
            return true;
        break;
    case Segment::None:
        break;
    }
    segment_ = Segment::None;
    return false;
}

void VocPlayer::advance() {
    while (!finished_ && !segment_ready())
        step_block();
}

void VocPlayer::end(VocEnd reason, std::size_t offset) {
    finished_ = true;
    segment_ = Segment::None;
    sound_left_ = 0;
    silence_frames_ = 0;
    end_reason_ = reason;
    end_offset_ = offset;
}

void VocPlayer::step_block() {
    const std::optional<VocBlock> block = block_at(next_block_);
    if (!block) {
        if (data_cut_)
            end(VocEnd::Truncated, cut_offset_);
        else
            end(next_block_ < data_size_ ? VocEnd::Terminator : VocEnd::EndOfData, next_block_);
        return;
    }
    block_offset_ = block->offset;
    next_block_ = block->next_offset;
    if (block->truncated) {
        data_cut_ = true;
        cut_offset_ = block->offset;
        // Sound that runs past the end plays up to it; any other block cut short is not obeyed.
        if (!cut_sound_plays(*block))
            return end(VocEnd::Truncated, block->offset);
    }
    // Fixed fields that do not fit: corrupt, unless the data simply stopped inside them.
    const auto bad_block = [&] {
        end(block->truncated ? VocEnd::Truncated : VocEnd::Corrupt, block->offset);
    };
    // Only the block's first bytes: the fields. Its samples are read as they play.
    const std::span<const std::byte> body = block->body;

    switch (static_cast<VocBlockType>(block->type)) {
    case VocBlockType::SoundData: {
        const auto fields = sound_data_fields(body);
        if (!fields)
            return bad_block();
        // After a type 8 the rate and PACK of this block are placeholders for old players.
        if (pending_extended_.valid) {
            const PendingExtended extended = pending_extended_;
            pending_extended_ = {};
            return begin_sound(codec_from_pack(extended.pack), extended.channels, extended.rate_hz,
                               SoundDataFieldBytes, *block);
        }
        return begin_sound(codec_from_pack(fields->pack), 1,
                           rate_from_time_constant(fields->time_constant), SoundDataFieldBytes,
                           *block);
    }
    case VocBlockType::SoundContinue:
        return continue_sound(*block);
    case VocBlockType::Silence: {
        const auto fields = silence_fields(body);
        if (!fields)
            return bad_block();
        return begin_silence(fields->periods, fields->time_constant);
    }
    case VocBlockType::Marker: {
        const auto value = u16_field(body);
        if (!value)
            return bad_block();
        marker_ = *value;
        return;
    }
    case VocBlockType::RepeatStart: {
        const auto count = u16_field(body);
        if (!count)
            return bad_block();
        // One repeat at a time, as the card's driver kept it: a repeat start inside a repeat
        // replaces the one under way, whose repeat end then finds none and is passed over.
        loop_ = Loop{};
        loop_.active = true;
        loop_.endless = *count == VocEndlessRepeat;
        loop_.break_requested = loop_.endless && endless_once_;
        loop_.jumps_left =
            loop_.endless ? 0 : static_cast<std::uint16_t>(plays_for_repeat_count(*count) - 1);
        loop_.body_offset = next_block_;
        return;
    }
    case VocBlockType::RepeatEnd:
        return repeat_end();
    case VocBlockType::Extended: {
        const auto fields = extended_fields(body);
        if (!fields)
            return bad_block();
        pending_extended_ = {true, rate_from_extended(fields->time_constant, fields->channels()),
                             fields->channels(), fields->pack};
        return;
    }
    case VocBlockType::SoundDataNew: {
        const auto fields = sound_data_new_fields(body);
        if (!fields)
            return bad_block();
        pending_extended_ = {};
        return begin_sound(codec_from_format(fields->format), fields->channels, fields->rate_hz,
                           SoundDataNewFieldBytes, *block);
    }
    case VocBlockType::Text:
    case VocBlockType::Terminator:
    default:
        return; // no sound; unknown types are skipped by their length
    }
}

void VocPlayer::begin_sound(std::optional<VocCodec> codec, std::uint8_t channels, double rate_hz,
                            std::size_t field_bytes, const VocBlock &block) {
    if (!codec || !(rate_hz >= VocMinRateHz && rate_hz <= VocMaxRateHz) ||
        !decoder_.begin(*codec, channels)) {
        sound_valid_ = false;
        return end(VocEnd::Unsupported, block.offset);
    }
    sound_valid_ = true;
    sound_rate_hz_ = rate_hz;
    sound_format_ = {static_cast<std::uint32_t>(std::lround(rate_hz)), channels};
    format_ = sound_format_;
    format_rate_hz_ = rate_hz;
    segment_ = Segment::Sound;
    sound_at_ = block.body_offset + field_bytes;
    sound_left_ = block.body_bytes - field_bytes;
    frames_to_cut_ = 0;
    plan_fade(block);
}

void VocPlayer::continue_sound(const VocBlock &block) {
    if (!sound_valid_)
        return end(VocEnd::Corrupt, block.offset);
    format_ = sound_format_;
    format_rate_hz_ = sound_rate_hz_;
    segment_ = Segment::Sound;
    sound_at_ = block.body_offset;
    sound_left_ = block.body_bytes;
    // A fade planned by the sound before it already counts this block's frames.
    if (frames_to_cut_ == 0)
        plan_fade(block);
}

// Output stops where the data is cut off: inside this block, or inside the next one when
// that is cut off and will not play (or goes on with this sound). The sound fades out over
// the frames before that place, so that the cut is no click.
void VocPlayer::plan_fade(const VocBlock &block) {
    std::size_t bytes_to_cut = sound_left_;
    if (!block.truncated) {
        const std::optional<VocBlock> next = block_at(block.next_offset);
        if (!next || !next->truncated)
            return;
        if (static_cast<VocBlockType>(next->type) == VocBlockType::SoundContinue)
            bytes_to_cut += next->body_bytes;
        else if (cut_sound_plays(*next))
            return; // the next sound starts afresh and fades out by itself
    }
    frames_to_cut_ = decoder_.frames_for(bytes_to_cut);
    const auto fade = static_cast<std::uint64_t>(std::llround(sound_rate_hz_ * VocCutFadeSeconds));
    fade_frames_ = std::clamp<std::uint64_t>(fade, 1, std::max<std::uint64_t>(frames_to_cut_, 1));
}

void VocPlayer::fade_towards_cut(std::span<std::int16_t> samples, std::size_t frames) {
    const std::size_t channels = format_.channels;
    // The frame frames_to_cut_ before the cut plays at (frames_to_cut_ - 1) / fade_frames_, so
    // the last one before the cut is silent; frames before the fade pass untouched.
    const std::uint64_t unfaded = frames_to_cut_ > fade_frames_ ? frames_to_cut_ - fade_frames_ : 0;
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(unfaded, frames));
    frames_to_cut_ -= first;
    for (std::size_t frame = first; frame < frames && frames_to_cut_ > 0; ++frame) {
        const auto gain = static_cast<std::int64_t>(--frames_to_cut_);
        for (std::size_t c = 0; c < channels; ++c) {
            std::int16_t &sample = samples[frame * channels + c];
            sample = static_cast<std::int16_t>(static_cast<std::int64_t>(sample) * gain /
                                               static_cast<std::int64_t>(fade_frames_));
        }
    }
}

void VocPlayer::begin_silence(std::uint16_t periods, std::uint8_t time_constant) {
    const std::uint64_t pause_periods = static_cast<std::uint64_t>(periods) + 1;
    const double pause_rate_hz = rate_from_time_constant(time_constant);
    if (!sound_valid_) {
        format_ = {static_cast<std::uint32_t>(std::lround(pause_rate_hz)), 1};
        format_rate_hz_ = pause_rate_hz;
        silence_frames_ = pause_periods;
    } else {
        // Kept in the format of the sound before it, by duration, so that a pause at another
        // rate does not make the output change format twice.
        format_ = sound_format_;
        format_rate_hz_ = sound_rate_hz_;
        silence_frames_ = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(pause_periods) * sound_rate_hz_ / pause_rate_hz));
    }
    segment_ = Segment::Silence;
}

void VocPlayer::repeat_end() {
    if (!loop_.active)
        return; // a repeat end with no repeat start is passed over
    const bool pass_was_silent = loop_.frames_in_pass == 0;
    const bool more_passes = loop_.endless || loop_.jumps_left > 0;
    // A pass that gave no frames would give none again: going back would spin forever.
    if (loop_.break_requested || !more_passes || pass_was_silent) {
        loop_ = Loop{};
        return;
    }
    if (!loop_.endless)
        --loop_.jumps_left;
    loop_.frames_in_pass = 0;
    next_block_ = loop_.body_offset;
}

} // namespace voice
