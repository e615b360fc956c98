// voctool info: the header and every block of a voice file, in file order.
#include "commands.h"

#include "audio_files/file_voice_bytes.h"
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

// Prints how long the sound lasts. The board's figure comes from the first BoardLoadBytes of the
// file, prepared by board_voice_data; for a longer file, the duration of all of data, which starts
// at the header's offset, is printed beside it.
void print_durations(voice::VoiceBytes &file, voice::VoiceBytes &data) {
    const std::vector<std::byte> loaded = voice::first_bytes(file, voice::BoardLoadBytes);
    const double board_seconds = voice::seconds_played(voice::board_voice_data(loaded));
    if (file.size() <= voice::BoardLoadBytes) {
        std::printf("plays %.3f s (endless repeats counted once)\n", board_seconds);
        return;
    }
    std::printf("longer than the board plays: it reads only the first %zu of the file's %zu "
                "bytes and plays %.3f s of the %.3f s here (endless repeats counted once)\n",
                voice::BoardLoadBytes, file.size(), board_seconds, voice::seconds_played(data));
}

} // namespace

int run_info(Arguments arguments) {
    if (arguments.size() != 1)
        return fail(BadUsage, "usage: voctool info FILE.VOC");
    const std::string path(arguments[0]);
    // Read in pieces: memory stays small whatever the file's size.
    const std::unique_ptr<voice::FileVoiceBytes> file = voice::FileVoiceBytes::open(path);
    if (!file)
        return fail(BadFile, "cannot read " + path);
    // Unlike decode, which only warns, info gives up when the header is missing or its signature
    // is wrong.
    const auto header = voice::parse_header(voice::first_bytes(*file, voice::VocFileHeaderBytes));
    if (!header || !header->signature_ok)
        return fail(BadFile, path + ": not a Creative Voice File");

    // The high byte is the major version and the low byte the minor, printed in two decimal
    // digits: 0x010A becomes 1.10.
    std::printf("%s: Creative Voice File, version %u.%02u%s\n", path.c_str(), header->version >> 8,
                header->version & 0xFFu, header->version_known() ? "" : " (unknown version)");
    // The string made by printed lives until the end of this whole call, so its c_str stays valid
    // while printf reads it.
    std::printf("data offset %u, check value 0x%04X (%s)%s\n", header->data_offset, header->check,
                header->check_ok()
                    ? "correct"
                    : printed("should be 0x%04X", voice::check_value_for(header->version)).c_str(),
                header->eof_byte_ok ? "" : ", byte 19 is not 0x1A");
    // An offset equal to the file size is accepted and means that no data follows the header.
    if (header->data_offset < voice::VocFileHeaderBytes || header->data_offset > file->size())
        return fail(BadFile, path + ": the header's data offset lies outside the file");
    voice::VoiceBytesFrom data(*file, header->data_offset);
    // The listing goes to stdout through fwrite, because a string_view need not end in a null.
    // Damage goes to stderr through fail, whose returned code is dropped here; the exit code comes
    // from intact instead.
    const bool intact = voice::list_voc_blocks(
        data, header->data_offset,
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
        [](std::size_t offset) {
            fail(BadFile, printed("block at offset %zu is damaged", offset));
        });
    if (header->data_offset != voice::VocFileHeaderBytes)
        std::printf("the board plays the data from byte 26, not from the data offset\n");
    print_durations(*file, data);
    // The file is read piece by piece during the listing and the durations, so a read error can be
    // judged only now. It comes before the intact result.
    if (file->failed())
        return fail(BadFile, "cannot read all of " + path);
    return intact ? Success : BadFile;
}

} // namespace voctool
