// voctool decode: a voice file as a 16-bit WAV file, exactly as the sound board plays it.
#include "commands.h"
#include "wav_file_writer.h"

#include "audio_files/file_bytes.h"
#include "audio_files/voc_file_decoder.h"
#include "audio_files/wav_file.h"

#include <string>

namespace voctool {

namespace {

// Words the reason for the warning in warn_about, which asks only for Corrupt and Unsupported; the
// default branch covers the remaining values.
std::string stop_text(voice::VocEnd end) {
    switch (end) {
    case voice::VocEnd::Corrupt:
        return "a damaged block";
    case voice::VocEnd::Unsupported:
        return "a codec, channel count or rate that cannot be played";
    default:
        return "the end";
    }
}

// Turns what the decoder noticed into warnings on stderr without touching the exit code. It needs
// the finished decode, since it reads the end state, the offset and the output format, and
// run_decode calls it before testing for errors, so a failed decode still gets its warnings.
void warn_about(const std::string &path, const voice::FileStart &file,
                const voice::VocFileDecode &decoded) {
    if (!decoded.header || !decoded.header->signature_ok)
        warn(path + ": not a Creative Voice File; decoded as the board plays it");
    else if (!decoded.header->check_ok() || !decoded.header->version_known())
        warn(path + ": header has an unknown version or a wrong check value");
    // Tested apart from the chain above, so a file with a wrong check value can get this warning
    // as well. Without a good signature the offset is not looked at.
    if (decoded.header && decoded.header->signature_ok &&
        decoded.header->data_offset != voice::VocFileHeaderBytes)
        warn(path + ": the header puts the data at offset " +
             std::to_string(decoded.header->data_offset) +
             "; the board plays it from byte 26, and so does this");
    // file_bytes is the length of the whole file, while the bytes decoded were capped at
    // BoardLoadBytes when read.
    if (file.file_bytes > voice::BoardLoadBytes)
        warn(path + ": " + std::to_string(file.file_bytes) +
             " bytes, of which the board reads only the first " +
             std::to_string(voice::BoardLoadBytes));
    switch (decoded.end) {
    case voice::VocEnd::Truncated:
        warn(path + ": the block at offset " + std::to_string(decoded.end_offset) +
             " runs past the bytes read; the sound fades out there");
        break;
    case voice::VocEnd::Corrupt:
    case voice::VocEnd::Unsupported:
        warn(path + ": output stops at offset " + std::to_string(decoded.end_offset) + ", " +
             stop_text(decoded.end) + ", as on the board");
        break;
    default:
        break;
    }
    if (decoded.resampled)
        warn(path + ": blocks in another rate or channel count were converted to " +
             std::to_string(decoded.format.sample_rate_hz) + " Hz, " +
             std::to_string(decoded.format.channels) + " channel(s)");
}

} // namespace

int run_decode(Arguments arguments) {
    if (arguments.size() != 2)
        return fail(BadUsage, "usage: voctool decode FILE.VOC OUT.wav");
    const std::string in_path(arguments[0]);
    const std::string out_path(arguments[1]);
    // Only what a load reads: memory stays small whatever the file's size.
    const std::optional<voice::FileStart> file =
        voice::read_file_start(in_path, voice::BoardLoadBytes);
    if (!file)
        return fail(BadFile, "cannot read " + in_path);

    WavFileWriter out;
    // Stays true if the decoder never reports a format; finish then returns false, because no file
    // was opened.
    bool opened = true;
    // The decoder drives the writer: the first callback opens the output once the format is known,
    // the second passes samples on and reports failure through its result. The limit is halved
    // because WavMaxDataBytes counts bytes and a 16-bit sample takes two.
    const voice::VocFileDecode decoded = voice::decode_voc_file(
        file->bytes,
        [&](voice::FrameFormat format) {
            opened = out.open(out_path, format.sample_rate_hz, format.channels);
        },
        [&](std::span<const std::int16_t> samples) { return out.write(samples); },
        voice::WavMaxDataBytes / 2);
    warn_about(in_path, *file, decoded);
    if (decoded.error != voice::VocFileError::None || !opened) {
        out.discard();
        // A failed open leaves the writer refusing samples, so the output path is blamed then,
        // whatever error the decoder reports.
        if (!opened || decoded.error == voice::VocFileError::Sink)
            return fail(BadFile, "cannot write " + out_path);
        return fail(BadFile,
                    in_path + ": " + std::string(voice::voc_file_error_text(decoded.error)));
    }
    // The header holds its final sizes only after finish, which also catches a failure in the last
    // flush.
    if (!out.finish())
        return fail(BadFile, "cannot write " + out_path);
    return Success;
}

} // namespace voctool
