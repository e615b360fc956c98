/*
 * Compares a file's opening bytes with fixed tags and then with the bit pattern of an MPEG header;
 * whatever matches none of them, an empty or very short file included, comes out as Voice.
 */
#include "voice/sound_kind.h"

#include <cstdint>
#include <string_view>

namespace voice {

namespace {

bool has_at(std::span<const std::byte> bytes, std::size_t at, std::string_view text) {
    // Checked before any byte is read, so a span too short for the tag is a mismatch and not a
    // read past its end.
    if (bytes.size() < at + text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<char>(bytes[at + i]) != text[i])
            return false;
    return true;
}

// An MPEG audio frame header without a tag before it: the sync bits, then a version, layer,
// bitrate and rate that exist.
bool mpeg_frame_header(std::span<const std::byte> bytes) {
    if (bytes.size() < 3)
        return false;
    const auto b1 = static_cast<std::uint8_t>(bytes[1]);
    const auto b2 = static_cast<std::uint8_t>(bytes[2]);
    // FF FB 90 passes: version bits 3, layer bits 1, bitrate 9, rate 0. FF F1 fails on layer bits
    // 0.
    return static_cast<std::uint8_t>(bytes[0]) == 0xFF && (b1 & 0xE0) == 0xE0 &&
           ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 && (b2 >> 4) != 0xF && ((b2 >> 2) & 3) != 3;
}

} // namespace

SoundKind sound_kind(std::span<const std::byte> first_bytes) {
    const auto wave = [&](std::string_view riff) {
        // Bytes 4 to 7 hold the chunk's size, which varies and is not compared, so a match needs
        // at least 12 bytes.
        return has_at(first_bytes, 0, riff) && has_at(first_bytes, 8, "WAVE");
    };
    const bool aiff = has_at(first_bytes, 0, "FORM") &&
                      (has_at(first_bytes, 8, "AIFF") || has_at(first_bytes, 8, "AIFC"));
    const bool streamed = wave("RIFF") || wave("RIFX") || wave("RF64") || aiff ||
                          has_at(first_bytes, 0, "fLaC") || has_at(first_bytes, 0, "OggS") ||
                          has_at(first_bytes, 0, "ID3") || mpeg_frame_header(first_bytes);
    return streamed ? SoundKind::Streamed : SoundKind::Voice;
}

} // namespace voice
