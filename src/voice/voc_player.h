// Plays the block stream of Creative Voice File data: walks the blocks of a buffer, decodes
// every codec to 16-bit frames and follows silences, markers and repeats. Streaming: an
// endless repeat costs no memory. Knows nothing of files or devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace voice {

struct FrameFormat {
    std::uint32_t sample_rate_hz = 0;
    std::uint8_t channels = 1;
    bool operator==(const FrameFormat &) const = default;
};

class VocPlayer {
public:
    // The voice data (the bytes after the 26-byte file header) up to the end of the sound
    // buffer; the player keeps a view and never reads outside it.
    void start(std::span<const std::byte> voice_data);
    // Fills out with up to out.size() / format().channels interleaved frames, never crossing
    // a change of format. Returns the number of frames written; 0 once the output has ended.
    std::size_t render(std::span<std::int16_t> out);
    // Format of the frames the next render() call produces.
    FrameFormat format() const;
    bool finished() const;
    // Driver function 12: the pass under way finishes, then play goes on after the repeat.
    void end_loop();
    // The value of the marker block passed since the last call, if any.
    std::optional<std::uint16_t> take_marker();
};

} // namespace voice
