#include "audio_files/voc_file_decoder.h"

#include "audio_files/linear_resampler.h"

#include <cmath>
#include <memory>
#include <optional>

namespace voice {

namespace {

// The format of the first type 1 or type 9 block, rounded as the player rounds it. Silences
// before it come in their own rate, so the player's first format may not be it.
std::optional<FrameFormat> first_sound_format(std::span<const std::byte> data) {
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
                return FrameFormat{static_cast<std::uint32_t>(std::lround(rate_from_extended(
                                       extended->time_constant, extended->channels()))),
                                   extended->channels()};
            return FrameFormat{static_cast<std::uint32_t>(
                                   std::lround(rate_from_time_constant(fields->time_constant))),
                               1};
        }
        case VocBlockType::SoundDataNew: {
            const auto fields = sound_data_new_fields(block->body);
            if (!fields)
                return std::nullopt;
            return FrameFormat{fields->rate_hz, fields->channels};
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

void convert_channels(std::span<const std::int16_t> in, std::uint8_t from, std::uint8_t to,
                      std::vector<std::int16_t> &out) {
    out.clear();
    if (from == to) {
        out.assign(in.begin(), in.end());
    } else if (from == 1) {
        for (std::int16_t sample : in) {
            out.push_back(sample);
            out.push_back(sample);
        }
    } else {
        for (std::size_t i = 0; i + 1 < in.size(); i += 2)
            out.push_back(static_cast<std::int16_t>((in[i] + in[i + 1]) / 2));
    }
}

} // namespace

std::string_view voc_file_error_text(VocFileError error) {
    switch (error) {
    case VocFileError::None:
        return "no error";
    case VocFileError::NotVoc:
        return "not a Creative Voice File";
    case VocFileError::DataOffset:
        return "the header's data offset lies outside the file";
    case VocFileError::NoSound:
        return "no sound in the file";
    case VocFileError::Stopped:
        return "the data cannot be played on";
    case VocFileError::TooLong:
        return "the sound is too long for a WAV file";
    }
    return "?";
}

VocFileDecode decode_voc_file(std::span<const std::byte> file, std::size_t max_frames) {
    VocFileDecode result;
    const std::optional<VocHeader> header = parse_header(file);
    if (!header || !header->signature_ok) {
        result.error = VocFileError::NotVoc;
        return result;
    }
    result.header = *header;
    if (header->data_offset < VocFileHeaderBytes || header->data_offset > file.size()) {
        result.error = VocFileError::DataOffset;
        return result;
    }
    const std::span<const std::byte> data = file.subspan(header->data_offset);

    VocPlayer player;
    player.play_endless_repeats_once(true);
    player.start(data);
    const FrameFormat target = first_sound_format(data).value_or(player.format());
    result.audio.sample_rate_hz = target.sample_rate_hz;
    result.audio.channels = target.channels;

    std::vector<std::int16_t> chunk(4096 * 2);
    std::vector<std::int16_t> converted;
    std::unique_ptr<LinearResampler> resampler;
    FrameFormat run_format{};
    std::vector<std::int16_t> &out = result.audio.samples;
    while (!player.finished()) {
        const FrameFormat format = player.format();
        const std::size_t frames = player.render(chunk);
        if (frames == 0)
            break;
        if (!(format == run_format) && resampler) {
            resampler->finish(out);
            resampler.reset();
        }
        run_format = format;
        convert_channels(std::span(chunk).first(frames * format.channels), format.channels,
                         target.channels, converted);
        if (format.sample_rate_hz == target.sample_rate_hz) {
            out.insert(out.end(), converted.begin(), converted.end());
        } else {
            if (!resampler)
                resampler = std::make_unique<LinearResampler>(
                    format.sample_rate_hz, target.sample_rate_hz, target.channels);
            resampler->push(converted, out);
        }
        if (!(format == target))
            result.resampled = true;
        if (out.size() / target.channels > max_frames) {
            result.error = VocFileError::TooLong;
            return result;
        }
    }
    if (resampler)
        resampler->finish(out);

    result.end = player.end_reason();
    result.end_offset = header->data_offset + player.end_offset();
    if (result.end == VocEnd::Corrupt || result.end == VocEnd::Unsupported)
        result.error = VocFileError::Stopped;
    else if (out.empty())
        result.error = VocFileError::NoSound;
    return result;
}

} // namespace voice
