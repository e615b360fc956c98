// What the audio engine plays from: a stream of decoded frames with the few controls a
// voice driver has. The VOC player is the real one; engine tests script their own.
#pragma once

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
};

std::unique_ptr<FrameSource> make_voc_frame_source();

} // namespace voice
