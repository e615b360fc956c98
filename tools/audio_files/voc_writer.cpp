/*
 * Builds a whole voice file in memory. Each call appends finished blocks to out_ in the order of
 * the calls, with sound blocks laid out by a VocSoundWriter whose sink is out_. finish puts the
 * file header in front, because the version it states depends on the sounds written before.
 */
#include "audio_files/voc_writer.h"

#include "audio_files/little_endian.h"
#include "voice/voc_codecs.h"

#include <algorithm>

namespace voice {

VocWriter::VocWriter() = default;

void VocWriter::block(VocBlockType type, std::span<const std::byte> body) {
    out_.push_back(std::byte(static_cast<std::uint8_t>(type)));
    const std::size_t length = body.size();
    out_.push_back(std::byte(length & 0xFF));
    out_.push_back(std::byte(length >> 8 & 0xFF));
    out_.push_back(std::byte(length >> 16 & 0xFF));
    out_.insert(out_.end(), body.begin(), body.end());
}

VocSoundWritten VocWriter::sound(const PcmAudio &audio, VocCodec codec, bool time_constant_blocks) {
    // This sink accepts everything, so the results of push and end below carry no news and are not
    // looked at.
    VocSoundWriter writer([&](std::span<const std::byte> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    });
    const VocSoundWritten written =
        writer.begin({codec, audio.sample_rate_hz, audio.channels, time_constant_blocks});
    // begin has sent nothing to the sink yet, so out_ is unchanged after an error.
    if (written.error != VocWriteError::None)
        return written;
    writer.push(audio.samples);
    writer.end();
    // Once one sound needs version 1.20, the file keeps it whatever sounds follow.
    needs_version_120_ = needs_version_120_ || written.needs_version_120;
    return written;
}

void VocWriter::silence(std::uint32_t frames, std::uint8_t time_constant) {
    while (frames > 0) {
        // The length field has 16 bits and holds the periods less one, so a block lasts at most
        // 65536. 100000 frames become two blocks with the fields 65535 and 34463; 0 frames write
        // no block.
        const std::uint32_t periods = std::min<std::uint32_t>(frames, 0x10000);
        std::vector<std::byte> body;
        put_u16(body, periods - 1);
        body.push_back(std::byte{time_constant});
        block(VocBlockType::Silence, body);
        frames -= periods;
    }
}

void VocWriter::marker(std::uint16_t value) {
    std::vector<std::byte> body;
    put_u16(body, value);
    block(VocBlockType::Marker, body);
}

void VocWriter::text(std::string_view text) {
    std::vector<std::byte> body;
    for (char c : text)
        body.push_back(std::byte(static_cast<unsigned char>(c)));
    // The closing zero is part of the body and counts in its length: "abc" makes a body of 4
    // bytes.
    body.push_back(std::byte{0});
    block(VocBlockType::Text, body);
}

void VocWriter::repeat(std::uint16_t count) {
    std::vector<std::byte> body;
    put_u16(body, count);
    block(VocBlockType::RepeatStart, body);
}

void VocWriter::repeat_end() {
    block(VocBlockType::RepeatEnd, {});
}

std::vector<std::byte> VocWriter::finish() {
    std::vector<std::byte> file =
        voc_file_header(needs_version_120_ ? VocVersion120 : VocVersion110);
    file.reserve(VocFileHeaderBytes + out_.size() + 1);
    file.insert(file.end(), out_.begin(), out_.end());
    // The terminator is a lone type byte 0 with no length after it. out_ is copied and not
    // emptied, so finish leaves the writer as it was.
    file.push_back(std::byte{0});
    return file;
}

VocWriteResult encode_voc(const PcmAudio &audio, VocCodec codec, bool time_constant_blocks) {
    VocWriter writer;
    VocWriteResult result;
    // Assigns only the base part of the result; file stays empty unless the sound was written.
    static_cast<VocSoundWritten &>(result) = writer.sound(audio, codec, time_constant_blocks);
    if (result.error == VocWriteError::None)
        result.file = writer.finish();
    return result;
}

} // namespace voice
