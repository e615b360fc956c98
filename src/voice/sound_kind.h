// Which way a slot's file plays, told from its first bytes: a file of a format the stream
// reader takes (WAV, AIFF, FLAC, Ogg, MP3) is streamed; everything else is voice data for the
// sound buffer, a Creative Voice File or not, as the DOS board took any file.
#pragma once

#include <cstddef>
#include <span>

namespace voice {

enum class SoundKind { Voice, Streamed };

SoundKind sound_kind(std::span<const std::byte> first_bytes);

} // namespace voice
