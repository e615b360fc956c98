/*
 * Plays a voice file through the player and passes the sound on in a single format. The blocks are
 * first scanned for the format of the first sound, which is announced before any audio. Each
 * rendered chunk then goes through the conformer, which maps channels and resamples where a block
 * differs, and through a counting wrapper that enforces the frame limit before the caller's sink
 * sees it. The in-memory variant is the same path with a sink that appends.
 */
#include "audio_files/voc_file_decoder.h"

#include "audio_files/linear_resampler.h"
#include "voice/channel_map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace voice {

namespace {

// Frames rendered per call: large enough that the per-call costs vanish.
constexpr std::size_t ChunkFrames = 16384;

std::optional<FrameFormat> playable(double rate_hz, unsigned channels) {
    // Written as a negated range so that a NaN rate is refused too.
    if (!(rate_hz >= VocMinRateHz && rate_hz <= VocMaxRateHz) || channels < 1 || channels > 2)
        return std::nullopt;
    return FrameFormat{static_cast<std::uint32_t>(std::lround(rate_hz)),
                       static_cast<std::uint8_t>(channels)};
}

// The format of the first type 1 or type 9 block, rounded as the player rounds it. Silences
// before it come in their own rate, so the player's first format may not be it.
std::optional<FrameFormat> first_sound_format(std::span<const std::byte> data) {
    // The latest type 8 seen so far. It replaces the rate and channels of a type 1 block that
    // follows, while a type 9 block brings its own and ignores it.
    std::optional<ExtendedFields> extended;
    std::size_t offset = 0;
    while (const auto block = frame_block(data, offset)) {
        offset = block->next_offset;
        switch (static_cast<VocBlockType>(block->type)) {
        case VocBlockType::Extended:
            extended = extended_fields(block->body);
            break;
        case VocBlockType::SoundData: {
            const auto fields = sound_data_fields(block->body);
            if (!fields)
                return std::nullopt;
            if (extended)
                return playable(rate_from_extended(extended->time_constant, extended->channels()),
                                extended->channels());
            return playable(rate_from_time_constant(fields->time_constant), 1);
        }
        case VocBlockType::SoundDataNew: {
            const auto fields = sound_data_new_fields(block->body);
            if (!fields)
                return std::nullopt;
            return playable(fields->rate_hz, fields->channels);
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

void convert_channels(std::span<const std::int16_t> in, std::uint8_t from, std::uint8_t to,
                      std::vector<std::int16_t> &out) {
    // Whole frames are counted first: 6 stereo samples are 3 frames, so 3 mono samples. from must
    // not be 0.
    out.resize(in.size() / from * to);
    map_channels(in, from, out, to);
}

// Turns the player's frames, in whatever format each block has, into the one format of the
// output, and hands them on.
class Conformer {
public:
    // The sink is kept by reference and must outlive the conformer.
    Conformer(FrameFormat target, const PcmSink &sink) : target_(target), sink_(sink) {}

    bool take(FrameFormat format, std::span<const std::int16_t> frames) {
        // The resampler still holds the tail of the previous run. It has to come out before the
        // first frames of the new format, or the sound would be out of order.
        if (!(format == run_format_) && resampler_)
            flush_resampler();
        run_format_ = format;
        if (format == target_)
            return sink_(frames);
        resampled_ = true;
        // Channels are mapped before resampling, so the resampler is built for the target's
        // channel count and its output needs no further step.
        convert_channels(frames, format.channels, target_.channels, converted_);
        if (format.sample_rate_hz == target_.sample_rate_hz)
            return sink_(converted_);
        // One resampler serves a whole run of chunks in the same format, so interpolation carries
        // on across chunk borders.
        if (!resampler_)
            resampler_ = std::make_unique<LinearResampler>(
                format.sample_rate_hz, target_.sample_rate_hz, target_.channels);
        resampled_out_.clear();
        resampler_->push(converted_, resampled_out_);
        return sink_(resampled_out_);
    }
    bool finish() { return !resampler_ || flush_resampler(); }
    bool resampled() const { return resampled_; }

private:
    bool flush_resampler() {
        resampled_out_.clear();
        resampler_->finish(resampled_out_);
        // The next run must start from its own first frame, not from the last one of this run.
        resampler_.reset();
        return sink_(resampled_out_);
    }

    FrameFormat target_;
    const PcmSink &sink_;
    FrameFormat run_format_{};
    std::unique_ptr<LinearResampler> resampler_;
    std::vector<std::int16_t> converted_;
    std::vector<std::int16_t> resampled_out_;
    bool resampled_ = false;
};

} // namespace

std::string_view voc_file_error_text(VocFileError error) {
    switch (error) {
    case VocFileError::None:
        return "no error";
    case VocFileError::NoSound:
        return "no sound in the file";
    case VocFileError::TooLong:
        return "the sound is too long for a WAV file";
    case VocFileError::Sink:
        return "the audio could not be written";
    }
    return "?";
}

// Takes the whole file, header included. A file of 400,000 bytes is cut to 327,675 and leaves
// 327,649 after the header.
std::span<const std::byte> board_voice_data(std::span<const std::byte> file) {
    const std::span<const std::byte> loaded = file.first(std::min(file.size(), BoardLoadBytes));
    if (loaded.size() <= VocFileHeaderBytes)
        return {};
    return loaded.subspan(VocFileHeaderBytes);
}

VocFileDecode decode_voc_file(std::span<const std::byte> file,
                              const std::function<void(FrameFormat)> &on_format,
                              const PcmSink &sink, std::uint64_t max_frames) {
    VocFileDecode result;
    result.header = parse_header(file);
    const std::span<const std::byte> data = board_voice_data(file);

    VocPlayer player;
    player.play_endless_repeats_once(true);
    player.start(data);
    const std::optional<FrameFormat> first = first_sound_format(data);
    // With no usable sound block, as in a file of silences alone, the player's own format is
    // taken.
    result.format = first.value_or(player.format());
    // Fills in the fields common to each way out. result.frames must be set before the call,
    // because a count of 0 turns None into NoSound; the early exit below relies on that.
    const auto finish = [&](VocFileError error) {
        result.error = error;
        result.end = player.finished() ? player.end_reason() : VocEnd::Playing;
        result.end_offset = VocFileHeaderBytes + player.end_offset();
        if (result.error == VocFileError::None && result.frames == 0)
            result.error = VocFileError::NoSound;
        return result;
    };
    if (player.finished() || result.format.sample_rate_hz == 0)
        return finish(VocFileError::None);

    std::uint64_t frames = 0;
    // Frames are counted before the limit is tested, so a total above max_frames later tells
    // TooLong from a refusing sink. The chunk that crosses the limit is not passed on. An empty
    // chunk, which the resampler can produce, counts as accepted without a call.
    const PcmSink counted = [&](std::span<const std::int16_t> samples) {
        frames += samples.size() / result.format.channels;
        return frames <= max_frames && (samples.empty() || sink(samples));
    };
    on_format(result.format);
    Conformer conformer(result.format, counted);
    std::vector<std::int16_t> chunk(ChunkFrames * 2);
    bool ok = true;
    while (ok && !player.finished()) {
        // Read before rendering, since the rendered frames are measured and converted by this
        // format.
        const FrameFormat format = player.format();
        const std::size_t rendered = player.render(chunk);
        // Without this, a player that gives nothing yet is not finished would loop forever.
        if (rendered == 0)
            break;
        ok = conformer.take(format, std::span(chunk).first(rendered * format.channels));
    }
    // The resampler's tail goes through the same counter, so the limit can still be passed here.
    ok = ok && conformer.finish();
    result.resampled = conformer.resampled();
    result.frames = std::min(frames, max_frames);
    if (!ok)
        return finish(frames > max_frames ? VocFileError::TooLong : VocFileError::Sink);
    return finish(VocFileError::None);
}

VocFileDecode decode_voc_file(std::span<const std::byte> file, PcmAudio &audio,
                              std::uint64_t max_frames) {
    // Earlier contents are dropped. After TooLong, audio keeps what was appended before the limit;
    // this sink accepts everything, so Sink is not an outcome here.
    audio = PcmAudio{};
    return decode_voc_file(
        file,
        [&](FrameFormat format) {
            audio.sample_rate_hz = format.sample_rate_hz;
            audio.channels = format.channels;
        },
        [&](std::span<const std::int16_t> samples) {
            audio.samples.insert(audio.samples.end(), samples.begin(), samples.end());
            return true;
        },
        max_frames);
}

} // namespace voice
