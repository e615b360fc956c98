// voctool decode: a voice file as a 16-bit WAV file, exactly as the sound board plays it.
#include "commands.h"
#include "wav_file_writer.h"

#include "audio_files/file_bytes.h"
#include "audio_files/voc_file_decoder.h"
#include "audio_files/wav_file.h"

#include <string>

namespace voctool {

namespace {

// Called only for Corrupt and Unsupported; the default keeps the function total for other values.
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

void warn_about(const std::string &name, const voice::FileStart &file,
                const voice::VocFileDecode &decoded) {
    // A header that is absent and one with a wrong signature get the same warning. The check
    // value, version and data offset are judged only when the signature is right, since otherwise
    // those fields mean nothing.
    if (!decoded.header || !decoded.header->signature_ok)
        warn(name + ": not a Creative Voice File; decoded as the board plays it");
    else if (!decoded.header->check_ok() || !decoded.header->version_known())
        warn(name + ": header has an unknown version or a wrong check value");
    if (decoded.header && decoded.header->signature_ok &&
        decoded.header->data_offset != voice::VocFileHeaderBytes)
        warn(name + ": the header puts the data at offset " +
             std::to_string(decoded.header->data_offset) +
             "; the board plays it from byte 26, and so does this");
    // With more set, the reader stopped at the limit without learning the full length, so no size
    // is given. Otherwise the length is known and can be named.
    if (file.more)
        warn(name + ": goes on past the first " + std::to_string(voice::BoardLoadBytes) +
             " bytes, which are all the board reads; the rest was not read");
    else if (file.file_bytes > voice::BoardLoadBytes)
        warn(name + ": " + std::to_string(file.file_bytes) +
             " bytes, of which the board reads only the first " +
             std::to_string(voice::BoardLoadBytes));
    // A truncated block still yields its sound up to the cut, while the other two end the output
    // at the block; hence the different wording.
    switch (decoded.end) {
    case voice::VocEnd::Truncated:
        warn(name + ": the block at offset " + std::to_string(decoded.end_offset) +
             " runs past the bytes read; the sound fades out there");
        break;
    case voice::VocEnd::Corrupt:
    case voice::VocEnd::Unsupported:
        warn(name + ": output stops at offset " + std::to_string(decoded.end_offset) + ", " +
             stop_text(decoded.end) + ", as on the board");
        break;
    default:
        break;
    }
    if (decoded.resampled)
        warn(name + ": blocks in another rate or channel count were converted to " +
             std::to_string(decoded.format.sample_rate_hz) + " Hz, " +
             std::to_string(decoded.format.channels) + " channel(s)");
}

// The bytes of 16-bit audio the decode gives, for a header that cannot be written afterwards.
std::uint64_t decoded_data_bytes(std::span<const std::byte> file) {
    // A trial run of the decoder that keeps nothing but the count, so a long sound costs time
    // rather than memory. On an error it returns 0; run_decode then decodes the same bytes under
    // the same limit and reports the error there.
    std::uint64_t samples = 0;
    voice::FrameFormat format;
    const voice::VocFileDecode counted = voice::decode_voc_file(
        file, [&](voice::FrameFormat f) { format = f; },
        [&](std::span<const std::int16_t> piece) {
            samples += piece.size();
            return true;
        },
        voice::WavMaxDataBytes / 2);
    return counted.error == voice::VocFileError::None ? samples * 2 : 0;
}

} // namespace

int run_decode(Arguments arguments) {
    if (arguments.size() != 2)
        return fail(BadUsage, "usage: voctool decode FILE.VOC OUT.wav");
    const std::string in_path(arguments[0]);
    const std::string out_path(arguments[1]);
    const std::string name = shown(in_path);
    // Only what a load reads: memory stays small whatever the file's size.
    const std::optional<voice::FileStart> file =
        voice::read_file_start(in_path, voice::BoardLoadBytes);
    if (!file)
        return fail(BadFile, "cannot read " + name);
    // A stream must show the signature. A named file without it is still decoded, with a warning
    // from warn_about.
    if (file->stream && !starts_as_voice_file(file->bytes))
        return fail(BadFile, name + ": not a Creative Voice File");

    WavFileWriter out;
    if (const voice::OutputError error = out.open(out_path, in_path);
        error != voice::OutputError::None)
        return refuse_output(error, out_path, in_path, out.failure());
    // Stays empty unless the writer must put the size in the header before the samples; only then
    // is the sound decoded twice.
    std::optional<std::uint64_t> data_bytes;
    if (out.needs_size_first())
        data_bytes = decoded_data_bytes(file->bytes);
    // True from the start because the decode may fail before it reports a format; decoded.error
    // then tells what went wrong.
    bool started = true;
    const voice::VocFileDecode decoded = voice::decode_voc_file(
        file->bytes,
        [&](voice::FrameFormat format) {
            // This callback returns nothing, so a header that could not be written is remembered
            // in started.
            started = out.start(format.sample_rate_hz, format.channels, data_bytes);
        },
        [&](std::span<const std::int16_t> samples) { return out.write(samples); },
        voice::WavMaxDataBytes / 2);
    // Comes before the error check, so a file that fails still gets its warnings.
    warn_about(name, *file, decoded);
    if (decoded.error != voice::VocFileError::None || !started) {
        out.discard();
        // A failed start or a Sink error, from a write that returned false, is the fault of the
        // output, and the message names that file. Other errors are blamed on the input.
        if (!started || decoded.error == voice::VocFileError::Sink)
            return refuse_output(voice::OutputError::Create, out_path, in_path, out.failure());
        return fail(BadFile, name + ": " + std::string(voice::voc_file_error_text(decoded.error)));
    }
    // Finishing can fail too, so success is reported only after it.
    if (!out.finish())
        return refuse_output(voice::OutputError::Create, out_path, in_path, out.failure());
    return Success;
}

} // namespace voctool
