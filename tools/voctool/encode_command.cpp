// voctool encode: a WAV file written as a voice file in one of the codecs the card plays.
#include "commands.h"

#include "audio_files/file_bytes.h"
#include "audio_files/output_file.h"
#include "audio_files/voc_writer.h"
#include "audio_files/wav_file.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace voctool {

namespace {

struct CodecName {
    std::string_view name;
    voice::VocCodec codec;
};

constexpr std::array CodecNames = {
    CodecName{"u8",     voice::VocCodec::Unsigned8},
    CodecName{"s16",    voice::VocCodec::Signed16 },
    CodecName{"adpcm4", voice::VocCodec::Adpcm4   },
    CodecName{"adpcm3", voice::VocCodec::Adpcm3   },
    CodecName{"adpcm2", voice::VocCodec::Adpcm2   },
};

std::optional<voice::VocCodec> codec_named(std::string_view name) {
    for (const CodecName &entry : CodecNames)
        if (entry.name == name)
            return entry.codec;
    return std::nullopt;
}

constexpr std::string_view Usage =
    "usage: voctool encode IN.wav OUT.voc [--codec u8|s16|adpcm4|adpcm3|adpcm2]";

} // namespace

int run_encode(Arguments arguments) {
    std::vector<std::string_view> paths;
    voice::VocCodec codec = voice::VocCodec::Unsigned8;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        std::optional<std::string_view> codec_text;
        if (argument == "--codec") {
            if (i + 1 == arguments.size())
                return fail(BadUsage, Usage);
            codec_text = arguments[++i];
        } else if (argument.substr(0, 8) == "--codec=") {
            codec_text = argument.substr(8);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail(BadUsage,
                        "unknown option '" + std::string(argument) + "'\n" + std::string(Usage));
        } else {
            paths.push_back(argument);
            continue;
        }
        const auto named = codec_named(*codec_text);
        if (!named)
            return fail(BadUsage,
                        "unknown codec '" + std::string(*codec_text) + "'\n" + std::string(Usage));
        codec = *named;
    }
    if (paths.size() != 2)
        return fail(BadUsage, Usage);
    const std::string in_path(paths[0]);
    const std::string out_path(paths[1]);

    voice::OutputFile out;
    if (const voice::OutputError error = out.open(out_path, in_path);
        error != voice::OutputError::None)
        return refuse_output(error, out_path, in_path);
    const auto file = voice::read_file_bytes(in_path);
    if (!file)
        return fail(BadFile, "cannot read " + in_path);
    const voice::WavReadResult wav = voice::parse_wav(*file);
    if (wav.error != voice::WavError::None)
        return fail(BadFile, in_path + ": " + std::string(voice::wav_error_text(wav.error)));
    const voice::VocWriteResult written = voice::encode_voc(wav.audio, codec);
    if (written.error != voice::VocWriteError::None)
        return fail(BadFile, in_path + ": " +
                                 std::string(voice::voc_write_error_text(written.error)) + " (" +
                                 std::to_string(wav.audio.sample_rate_hz) + " Hz)");
    if (written.downmixed)
        warn("the card plays ADPCM in mono only: the two channels were mixed into one");
    if (std::fabs(written.rate_hz - wav.audio.sample_rate_hz) >= 1.0) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "%u Hz is written as %.2f Hz, the nearest rate the block type gives",
                      wav.audio.sample_rate_hz, written.rate_hz);
        warn(note);
    }
    if (!out.write(written.file) || !out.commit())
        return refuse_output(voice::OutputError::Create, out_path, in_path);
    return Success;
}

} // namespace voctool
