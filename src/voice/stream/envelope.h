// The stream's anti-click envelope: the short ramps of a stop, a pause and a continue, and the
// fade of a cut sound kept to be mixed into the next sound's first frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voice {

class Envelope {
public:
    Envelope() = default;
    // Keeps room for a whole fade, so that no fade allocates on the audio path.
    Envelope(std::size_t ramp_frames, unsigned channels);

    std::size_t ramp_frames() const { return ramp_frames_; }
    // Ramps the first ramp_frames() frames of samples, in place: never full gain, never none,
    // so the frames next to a ramp differ from its ends by 1 / (ramp_frames() + 1) of full.
    void fade_out(std::span<std::int16_t> samples) const;
    void fade_in(std::span<std::int16_t> samples) const;

    // Keeps frames (at most ramp_frames()) faded out, in place of any fade kept before.
    void keep_fade(std::span<const std::int16_t> frames);
    void drop_fade();
    std::size_t fading_frames() const { return (fade_.size() - begin_) / channels_; }
    // What is left of the kept fade, to be written alone; it counts as written.
    std::span<const std::int16_t> take_fade();
    // Mixes what is left of the kept fade into the first frames of out; how many it mixed.
    std::size_t mix_fade_into(std::span<std::int16_t> out);

private:
    double gain(std::size_t frame, bool down) const;

    std::size_t ramp_frames_ = 1;
    unsigned channels_ = 1;
    std::vector<std::int16_t> fade_;
    std::size_t begin_ = 0; // in samples
};

} // namespace voice
