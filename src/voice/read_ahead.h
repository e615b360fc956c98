// Decodes a streamed sound file on a thread of its own into a bounded ring of frames, so that
// neither a decoder's open nor a disk wait ever reaches the key loop or the audio thread, and
// a file of any length plays in the same few MiB.
#pragma once

#include "host/file_system.h"
#include "host/sound_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace voice {

// How long a sound fades out before a fault cuts it off, as a cut VOC sound does.
constexpr double StreamCutFadeSeconds = 0.005;

class ReadAhead {
public:
    // About a MiB of frames waits in the ring, whatever the file's format.
    static constexpr std::size_t DefaultRingSamples = 512 * 1024;

    explicit ReadAhead(std::unique_ptr<host::SoundFileReader> reader,
                       std::size_t ring_samples = DefaultRingSamples);
    // Lets the decoding thread go; one held in a read by a slow file is left to end alone.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Forgets the sound under way and decodes file from its start.
    void start(std::unique_ptr<host::ReadableFile> file);
    void stop();

    // Once the file has opened: its format, which the frames of take() have.
    std::optional<host::SoundFileFormat> format() const;
    // Moves up to out.size() / channels decoded frames into out; how many.
    std::size_t take(std::span<std::int16_t> out);
    // No frame now, but more are on their way.
    bool waiting() const;
    // The sound ended without a frame: no reader took the file, or nothing in it decoded.
    bool failed() const;

private:
    struct Shared;
    static void run(Shared &shared);

    std::shared_ptr<Shared> shared_;
};

} // namespace voice
