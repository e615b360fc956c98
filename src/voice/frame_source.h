// What the audio engine plays from: a stream of decoded frames with the few controls a
// voice driver has. The VOC player is the real one, with streamed files beside it; engine
// tests script their own.
#pragma once

#include "host/file_system.h"
#include "host/sound_file.h"
#include "voice/voc_player.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace voice {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Views voice_data from now on; the view is replaced, never copied.
    virtual void start(std::span<const std::byte> voice_data) = 0;
    // Up to out.size() / format().channels frames in one format; 0 once output has ended.
    virtual std::size_t render(std::span<std::int16_t> out) = 0;
    virtual FrameFormat format() const = 0;
    // The rate of format() before it was rounded to the hertz.
    virtual double exact_rate_hz() const { return format().sample_rate_hz; }
    virtual void end_loop() = 0;
    virtual std::optional<std::uint16_t> take_marker() = 0;
    virtual bool in_endless_repeat() const { return false; }
    // Plays a sound file of another format from now on, decoded off the audio thread; false
    // from a source that plays voice data alone.
    virtual bool start_stream(std::unique_ptr<host::ReadableFile> file) {
        (void)file;
        return false;
    }
    // render() gave no frame, yet the sound goes on: its next frames are still being read.
    virtual bool waiting() const { return false; }
    // Once for each streamed sound that ended before its first frame.
    virtual bool take_failure() { return false; }
};

std::unique_ptr<FrameSource> make_voc_frame_source();
// The VOC player, and files of other formats read through reader.
std::unique_ptr<FrameSource> make_sound_source(std::unique_ptr<host::SoundFileReader> reader);

} // namespace voice
