// voctool info: the header and every block of a voice file, in file order.
#include "commands.h"

#include "audio_files/file_bytes.h"
#include "audio_files/voc_file_decoder.h"
#include "voice/voc_blocks.h"
#include "voice/voc_codecs.h"
#include "voice/voc_player.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace voctool {

namespace {

std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

std::string rate_text(double rate_hz) {
    if (rate_hz == std::floor(rate_hz))
        return printed("%.0f Hz", rate_hz);
    return printed("%.2f Hz", rate_hz);
}

std::string channels_text(unsigned channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : printed("%u channels", channels);
}

std::uint64_t frames_of(voice::VocCodec codec, unsigned channels, std::size_t bytes,
                        bool new_block) {
    voice::SampleDecoder decoder;
    if (!decoder.begin(codec, static_cast<std::uint8_t>(channels)))
        return 0;
    if (!new_block && voice::is_creative_adpcm8(codec))
        return bytes * static_cast<std::uint64_t>(voice::codes_per_byte(codec));
    return decoder.frames_for(bytes);
}

struct SoundParameters {
    voice::VocCodec codec;
    unsigned channels;
};

class Lister {
public:
    // Returns false when a block is damaged.
    bool list(std::span<const std::byte> data, std::size_t base_offset);

private:
    std::string describe(const voice::VocBlock &block, bool &damaged);
    std::string sound(std::optional<voice::VocCodec> codec, std::string_view codec_label,
                      unsigned channels, std::size_t bytes);

    std::optional<voice::ExtendedFields> extended_;
    bool sound_seen_ = false;
    std::optional<SoundParameters> last_sound_; // empty after a sound that cannot be played
};

std::string Lister::sound(std::optional<voice::VocCodec> codec, std::string_view codec_label,
                          unsigned channels, std::size_t bytes) {
    std::string out = ", " + channels_text(channels) + ", ";
    sound_seen_ = true;
    if (!codec) {
        last_sound_.reset();
        return out + std::string(codec_label) + " (not playable)";
    }
    last_sound_ = SoundParameters{*codec, channels};
    out += std::string(voice::codec_name(*codec));
    voice::SampleDecoder decoder;
    if (!decoder.begin(*codec, static_cast<std::uint8_t>(channels)))
        return out + " (not playable in " + channels_text(channels) + ")";
    return out + printed(", %llu frames",
                         static_cast<unsigned long long>(frames_of(*codec, channels, bytes, true)));
}

std::string Lister::describe(const voice::VocBlock &block, bool &damaged) {
    using voice::VocBlockType;
    const auto short_block = [&] {
        damaged = true;
        return std::string("too short for its fields");
    };
    switch (static_cast<VocBlockType>(block.type)) {
    case VocBlockType::SoundData: {
        const auto fields = voice::sound_data_fields(block.body);
        if (!fields)
            return "sound: " + short_block();
        if (extended_) {
            const auto extended = *extended_;
            extended_.reset();
            return printed("sound: rate and codec from the type 8 before it (own time "
                           "constant 0x%02X, PACK %u)",
                           fields->time_constant, fields->pack) +
                   sound(voice::codec_from_pack(extended.pack), printed("PACK %u", extended.pack),
                         extended.channels(), fields->samples.size());
        }
        return "sound: " + rate_text(voice::rate_from_time_constant(fields->time_constant)) +
               printed(" (time constant 0x%02X)", fields->time_constant) +
               sound(voice::codec_from_pack(fields->pack), printed("PACK %u", fields->pack), 1,
                     fields->samples.size());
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
                                                       block.body.size(), false)));
    }
    case VocBlockType::Silence: {
        const auto fields = voice::silence_fields(block.body);
        if (!fields)
            return "silence: " + short_block();
        const double rate_hz = voice::rate_from_time_constant(fields->time_constant);
        const unsigned periods = fields->periods + 1u;
        return printed("silence: %u periods at ", periods) + rate_text(rate_hz) +
               printed(" (time constant 0x%02X), %.4f s", fields->time_constant, periods / rate_hz);
    }
    case VocBlockType::Marker: {
        const auto value = voice::u16_field(block.body);
        if (!value)
            return "marker: " + short_block();
        return printed("marker %u (0x%04X)", *value, *value);
    }
    case VocBlockType::Text: {
        std::string shown;
        for (char c : voice::text_field(block.body)) {
            const auto u = static_cast<unsigned char>(c);
            shown += u >= 0x20 && u < 0x7F ? std::string(1, c) : printed("\\x%02X", u);
        }
        return "text \"" + shown + "\"";
    }
    case VocBlockType::RepeatStart: {
        const auto count = voice::u16_field(block.body);
        if (!count)
            return "repeat start: " + short_block();
        if (*count == voice::VocEndlessRepeat)
            return "repeat start: count 0xFFFF, endless";
        return printed("repeat start: count %u, plays %u times", *count,
                       voice::plays_for_repeat_count(*count));
    }
    case VocBlockType::RepeatEnd:
        return "repeat end";
    case VocBlockType::Extended: {
        const auto fields = voice::extended_fields(block.body);
        if (!fields)
            return "extended: " + short_block();
        extended_ = fields;
        const auto codec = voice::codec_from_pack(fields->pack);
        return "extended: " +
               rate_text(voice::rate_from_extended(fields->time_constant, fields->channels())) +
               printed(" per channel (time constant 0x%04X), ", fields->time_constant) +
               channels_text(fields->channels()) + ", " +
               (codec ? std::string(voice::codec_name(*codec))
                      : printed("PACK %u (not playable)", fields->pack)) +
               "; for the next sound block";
    }
    case VocBlockType::SoundDataNew: {
        const auto fields = voice::sound_data_new_fields(block.body);
        if (!fields)
            return "sound (new): " + short_block();
        extended_.reset();
        return "sound (new): " + rate_text(fields->rate_hz) + printed(", %u bits", fields->bits) +
               sound(voice::codec_from_format(fields->format),
                     printed("format 0x%04X", fields->format), fields->channels,
                     fields->samples.size());
    }
    default:
        return "unknown type, skipped";
    }
}

bool Lister::list(std::span<const std::byte> data, std::size_t base_offset) {
    std::printf("  offset type   length  block\n");
    bool intact = true;
    std::size_t offset = 0;
    while (true) {
        const std::optional<voice::VocBlock> block = voice::frame_block(data, offset);
        if (!block) {
            if (offset < data.size())
                std::printf("%8zu    0           terminator\n", base_offset + offset);
            else
                std::printf("%8zu               end of file, no terminator\n",
                            base_offset + offset);
            return intact;
        }
        bool damaged = false;
        std::string line = describe(*block, damaged);
        if (block->truncated) {
            damaged = true;
            line += printed(" [runs past the end of the file: %zu of %zu bytes there]",
                            block->body.size(), block->declared_length);
        }
        std::printf("%8zu  %3u %8zu  %s\n", base_offset + block->offset, block->type,
                    block->declared_length, line.c_str());
        if (damaged) {
            fail(BadFile, printed("block at offset %zu is damaged", base_offset + block->offset));
            intact = false;
        }
        offset = block->next_offset;
    }
}

// How long voice data plays, endless repeats once.
double seconds_played(std::span<const std::byte> data) {
    voice::VocPlayer player;
    player.play_endless_repeats_once(true);
    player.start(data);
    double seconds = 0;
    std::vector<std::int16_t> scratch(8192);
    while (!player.finished()) {
        const voice::FrameFormat format = player.format();
        const std::size_t frames = player.render(scratch);
        if (frames == 0)
            break;
        seconds += static_cast<double>(frames) / format.sample_rate_hz;
    }
    return seconds;
}

void print_durations(std::span<const std::byte> file, std::span<const std::byte> data) {
    const double board_seconds = seconds_played(voice::board_voice_data(file));
    if (file.size() <= voice::BoardLoadBytes) {
        std::printf("plays %.3f s (endless repeats counted once)\n", board_seconds);
        return;
    }
    std::printf("longer than the board plays: it reads only the first %zu of the file's %zu "
                "bytes and plays %.3f s of the %.3f s here (endless repeats counted once)\n",
                voice::BoardLoadBytes, file.size(), board_seconds, seconds_played(data));
}

} // namespace

int run_info(Arguments arguments) {
    if (arguments.size() != 1)
        return fail(BadUsage, "usage: voctool info FILE.VOC");
    const std::string path(arguments[0]);
    const auto file = voice::read_file_bytes(path);
    if (!file)
        return fail(BadFile, "cannot read " + path);
    const auto header = voice::parse_header(*file);
    if (!header || !header->signature_ok)
        return fail(BadFile, path + ": not a Creative Voice File");

    std::printf("%s: Creative Voice File, version %u.%02u%s\n", path.c_str(), header->version >> 8,
                header->version & 0xFFu, header->version_known() ? "" : " (unknown version)");
    std::printf("data offset %u, check value 0x%04X (%s)%s\n", header->data_offset, header->check,
                header->check_ok()
                    ? "correct"
                    : printed("should be 0x%04X", voice::check_value_for(header->version)).c_str(),
                header->eof_byte_ok ? "" : ", byte 19 is not 0x1A");
    if (header->data_offset < voice::VocFileHeaderBytes || header->data_offset > file->size())
        return fail(BadFile, path + ": the header's data offset lies outside the file");
    const std::span<const std::byte> data = std::span(*file).subspan(header->data_offset);
    Lister lister;
    const bool intact = lister.list(data, header->data_offset);
    if (header->data_offset != voice::VocFileHeaderBytes)
        std::printf("the board plays the data from byte 26, not from the data offset\n");
    print_durations(*file, data);
    return intact ? Success : BadFile;
}

} // namespace voctool
