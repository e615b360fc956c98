// voctool decode: a voice file as a 16-bit WAV file, played the way the sound board plays it.
#include "commands.h"
#include "file_bytes.h"

#include "audio_files/voc_file_decoder.h"
#include "audio_files/wav_file.h"

#include <string>

namespace voctool {

namespace {

std::string end_text(voice::VocEnd end) {
    switch (end) {
    case voice::VocEnd::Corrupt:
        return "a damaged block";
    case voice::VocEnd::Unsupported:
        return "a codec, channel count or rate that cannot be played";
    case voice::VocEnd::Truncated:
        return "a block that runs past the end of the file";
    default:
        return "the end";
    }
}

} // namespace

int run_decode(Arguments arguments) {
    if (arguments.size() != 2)
        return fail(BadUsage, "usage: voctool decode FILE.VOC OUT.wav");
    const std::string in_path(arguments[0]);
    const std::string out_path(arguments[1]);
    const auto file = read_file_bytes(in_path);
    if (!file)
        return fail(BadFile, "cannot read " + in_path);
    const voice::VocFileDecode decoded = voice::decode_voc_file(*file);
    switch (decoded.error) {
    case voice::VocFileError::None:
        break;
    case voice::VocFileError::Stopped:
        return fail(BadFile, in_path + ": stopped at offset " + std::to_string(decoded.end_offset) +
                                 ", " + end_text(decoded.end));
    default:
        return fail(BadFile,
                    in_path + ": " + std::string(voice::voc_file_error_text(decoded.error)));
    }
    if (!decoded.header.check_ok() || !decoded.header.version_known())
        warn(in_path + ": header has an unknown version or a wrong check value");
    if (decoded.end == voice::VocEnd::Truncated)
        warn(in_path + ": the block at offset " + std::to_string(decoded.end_offset) +
             " runs past the end of the file; decoded what is there");
    if (decoded.resampled)
        warn(in_path + ": blocks in another rate or channel count were converted to " +
             std::to_string(decoded.audio.sample_rate_hz) + " Hz, " +
             std::to_string(decoded.audio.channels) + " channel(s)");
    if (!write_file_bytes(out_path, voice::wav_bytes(decoded.audio)))
        return fail(BadFile, "cannot write " + out_path);
    return Success;
}

} // namespace voctool
