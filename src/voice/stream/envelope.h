// The stream's anti-click envelope: the short ramps of a stop, a pause and a continue, and the
// crossfade of a cut: the old sound's fade and the next sound's first frames, whose gains add
// to one, so that a cut never sounds louder than the louder of the two.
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

    // Keeps frames (at most ramp_frames()) faded out, in place of any fade kept before; the
    // next sound then fades in across it.
    void keep_fade(std::span<const std::int16_t> frames);
    void drop_fade();
    // Frames of the old sound's fade not written yet.
    std::size_t fading_frames() const { return (fade_.size() - begin_) / channels_; }
    // Whether the next frames written are part of a crossfade.
    bool crossfading() const { return crossfade_left_ > 0; }
    // What is left of the kept fade, to be written alone; it counts as written, and the next
    // sound starts at full gain after it.
    std::span<const std::int16_t> take_fade();
    // Crossfades the next sound's frames in out (zeros where it has none yet) with what is left
    // of the kept fade.
    void crossfade_into(std::span<std::int16_t> out);

private:
    double gain(std::size_t frame, bool down) const;

    std::size_t ramp_frames_ = 1;
    unsigned channels_ = 1;
    std::vector<std::int16_t> fade_;
    std::size_t begin_ = 0;          // in samples
    std::size_t crossfade_left_ = 0; // frames
};

} // namespace voice
