// Sound files of the formats the host's audio library reads (WAV, AIFF, FLAC, Ogg Vorbis,
// Opus, MP3), decoded a block at a time: what the board streams beside its VOC files.
#pragma once

#include "host/file_system.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace host {

struct SoundFileFormat {
    std::uint32_t sample_rate_hz = 0;
    unsigned channels = 0;
};

// One thread at a time; the board decodes on its read-ahead thread.
class SoundFile {
public:
    virtual ~SoundFile() = default;
    virtual SoundFileFormat format() const = 0;
    // Up to out.size() / channels interleaved frames at 16 bits (more bits rounded, floats
    // clipped to full scale); fewer only where the file ends or a fault stops the decoding.
    virtual std::size_t read(std::span<std::int16_t> out) = 0;
    // Whether the decoding stopped at a fault: a decode error, or a file shorter than it says.
    virtual bool faulted() const = 0;
};

class SoundFileReader {
public:
    virtual ~SoundFileReader() = default;
    // The decoder of the file, which it reads and seeks from then on; nullptr when no format
    // takes it, or when its rate or channels cannot be played.
    virtual std::unique_ptr<SoundFile> open(std::unique_ptr<ReadableFile> file) = 0;
};

} // namespace host
