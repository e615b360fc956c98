// voctool info: what any sound the board plays holds. A voice file: its header and every
// block, in file order; another format: what libsndfile says of it.
#include "commands.h"

#include "audio_files/file_bytes.h"
#include "audio_files/file_voice_bytes.h"
#include "audio_files/sound_file_reader.h"
#include "audio_files/voc_file_decoder.h"
#include "audio_files/voc_listing.h"
#include "voice/voc_blocks.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voctool {

namespace {

using voice::printed;

// Voice data held in memory: what a stream gave, up to what a load reads.
class HeldVoiceBytes final : public voice::VoiceBytes {
public:
    // The span is no copy: the bytes behind it must outlive this object, as the FileStart in
    // info_of_stream does.
    explicit HeldVoiceBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    // Cuts a read that runs past the end: with 100 bytes held, read(90, 20) gives 10 bytes and
    // read(100, 20) none. The offset must not be greater than size(), because the subtraction is
    // unsigned.
    std::span<const std::byte> read(std::size_t offset, std::size_t count) override {
        return bytes_.subspan(offset, std::min(count, bytes_.size() - offset));
    }

private:
    std::span<const std::byte> bytes_;
};

// Takes two views of one sound: file from its first byte, from which the board's load is counted,
// and data from where the listing began.
void print_durations(voice::VoiceBytes &file, voice::VoiceBytes &data, bool stream_goes_on) {
    const std::vector<std::byte> loaded = voice::first_bytes(file, voice::BoardLoadBytes);
    const double board_seconds = voice::seconds_played(voice::board_voice_data(loaded));
    // Has to come before the size test: a stream's file holds only the bytes that were read, so
    // its size would pass for that of a complete file.
    if (stream_goes_on) {
        std::printf("longer than the board plays: it reads only the first %zu bytes and plays "
                    "%.3f s of them; the rest of the stream was not read (endless repeats "
                    "counted once)\n",
                    voice::BoardLoadBytes, board_seconds);
        return;
    }
    // The whole file is measured, header included, because the load is counted from the file's
    // first byte.
    if (file.size() <= voice::BoardLoadBytes) {
        std::printf("plays %.3f s (endless repeats counted once)\n", board_seconds);
        return;
    }
    std::printf("longer than the board plays: it reads only the first %zu of the file's %zu "
                "bytes and plays %.3f s of the %.3f s here (endless repeats counted once)\n",
                voice::BoardLoadBytes, file.size(), board_seconds, voice::seconds_played(data));
}

// The header's lines and the block listing; the board plays whatever the header says from
// byte 26, so every odd header is a warning, never a refusal.
void list_voice_file(const std::string &name, voice::VoiceBytes &file, bool stream_goes_on) {
    // A header that does not parse and one with a wrong signature are treated alike below: both
    // are listed from byte 26.
    const auto header = voice::parse_header(voice::first_bytes(file, voice::VocFileHeaderBytes));
    std::size_t data_offset = voice::VocFileHeaderBytes;
    if (header && header->signature_ok) {
        // The high byte is the major version and the low byte the minor one, in decimal: 0x010A
        // prints as 1.10.
        std::printf("%s: Creative Voice File, version %u.%02u%s\n", name.c_str(),
                    header->version >> 8, header->version & 0xFFu,
                    header->version_known() ? "" : " (unknown version)");
        // The string made by printed() lives until the whole printf call is over, so its c_str()
        // is good for that long.
        std::printf(
            "data offset %u, check value 0x%04X (%s)%s\n", header->data_offset, header->check,
            header->check_ok()
                ? "correct"
                : printed("should be 0x%04X", voice::check_value_for(header->version)).c_str(),
            header->eof_byte_ok ? "" : ", byte 19 is not 0x1A");
        // An offset equal to the file's size is accepted and leaves no data to list; one below 26
        // would point into the header itself.
        if (header->data_offset >= voice::VocFileHeaderBytes && header->data_offset <= file.size())
            data_offset = header->data_offset;
        else
            warn(name + ": the header's data offset lies outside the file; listed from byte 26, "
                        "where the board plays it from");
    } else {
        std::printf("%s: no Creative Voice File signature; listed as the board plays it, from "
                    "byte 26\n",
                    name.c_str());
        // A stream has had its signature checked before it comes here, so this is for a file that
        // libsndfile would not open and whose decoding did not end in NoSound.
        warn(name + ": not a Creative Voice File, nor a sound file of another format");
    }
    // Offsets in this view start at 0 again, so the listing is given data_offset separately.
    voice::VoiceBytesFrom data(file, data_offset);
    // The text comes as a string_view, which need not end in a zero, so it is written by length.
    // Damaged blocks are told on standard error, apart from the listing.
    voice::list_voc_blocks(
        data, data_offset,
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
        [](std::size_t offset) { warn(printed("block at offset %zu is damaged", offset)); });
    if (data_offset != voice::VocFileHeaderBytes)
        std::printf("the board plays the data from byte 26, not from the data offset\n");
    print_durations(file, data, stream_goes_on);
}

// Prints one line in pieces, so the newline comes last, whether or not the length is known.
void describe_sound_file(const std::string &name, const voice::SoundFileInfo &info) {
    std::printf("%s: %s, %s, %u Hz, %s", name.c_str(), info.format.c_str(), info.encoding.c_str(),
                info.rate_hz,
                info.channels == 1   ? "mono"
                : info.channels == 2 ? "stereo"
                                     : printed("%u channels", info.channels).c_str());
    // The cast makes this a floating-point division: 66150 frames at 44100 Hz give 1.500 s, where
    // whole numbers would give 1.
    if (info.frames_known)
        std::printf(", %llu frames, %.3f s", static_cast<unsigned long long>(info.frames),
                    static_cast<double>(info.frames) / info.rate_hz);
    std::printf("\n");
}

// A file that holds nothing the board plays: neither format's, and no sound from byte 26.
bool plays_nothing(voice::VoiceBytes &file) {
    // Decodes no more than a load reads and looks only at the error; the audio is thrown away. An
    // error other than NoSound still lets the file be listed.
    const std::vector<std::byte> loaded = voice::first_bytes(file, voice::BoardLoadBytes);
    voice::PcmAudio ignored;
    return voice::decode_voc_file(loaded, ignored, 1).error == voice::VocFileError::NoSound;
}

// The stream is read once, and both the signature check and the listing work on those same bytes,
// since a pipe cannot be read again.
int info_of_stream(const std::string &path, const std::string &name) {
    // A stream may never end: no more of it than a load reads, and nothing of it at all
    // unless it starts as a voice file.
    const std::optional<voice::FileStart> start =
        voice::read_file_start(path, voice::BoardLoadBytes);
    if (!start)
        return fail(BadFile, "cannot read " + name);
    if (!starts_as_voice_file(start->bytes))
        return fail(BadFile, name + ": not a Creative Voice File (a stream is read only as one)");
    HeldVoiceBytes held(start->bytes);
    list_voice_file(name, held, start->more);
    return Success;
}

} // namespace

// Tries the readings in order: stream, voice file by its signature, libsndfile's formats, and last
// the bare data from byte 26.
int run_info(Arguments arguments) {
    if (arguments.size() != 1)
        return fail(BadUsage, "usage: voctool info FILE");
    const std::string path(arguments[0]);
    const std::string name = shown(path);
    // Asked before the file is opened, because bytes taken from a pipe by a first look would be
    // lost to the listing.
    if (voice::is_stream(path))
        return info_of_stream(path, name);
    // Read in pieces: memory stays small whatever the file's size.
    const std::unique_ptr<voice::FileVoiceBytes> file = voice::FileVoiceBytes::open(path);
    if (!file)
        return fail(BadFile, "cannot read " + name);
    // The signature is tested before libsndfile gets the file, so a voice file gets its block
    // listing and not just the one-line description.
    if (!starts_as_voice_file(voice::first_bytes(*file, voice::VocFileHeaderBytes))) {
        voice::SoundFileReader::OpenError why;
        // The reason for a refusal is not reported, since the file may still hold data that can be
        // listed from byte 26.
        if (const auto sound = voice::SoundFileReader::open(path, why)) {
            describe_sound_file(name, sound->info());
            return Success;
        }
        if (plays_nothing(*file))
            return fail(BadFile, name + ": not a sound file: neither a Creative Voice File nor "
                                        "a format libsndfile reads");
    }
    list_voice_file(name, *file, false);
    // The listing returns no result, so a read that failed on the way is noticed only here. What
    // was already printed stays, but the exit status is BadFile.
    if (file->failed())
        return fail(BadFile, "cannot read all of " + name);
    return Success;
}

} // namespace voctool
