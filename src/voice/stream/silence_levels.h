// How much silence the stream keeps queued between sounds, by what the device is: one that
// takes its whole ring back keeps it full (the next sound takes it back, and the thread
// sleeps the longest); one that gives back only part keeps two steps; one that cannot take
// frames back keeps a step and an eighth, only to carry a tail out, and more only once it
// shows that it needs more (see AudioStream::write_silence()).
#pragma once

#include <cstddef>

namespace voice {

enum class Silence { Short, TwoSteps, FullRing };

struct SilenceLevels {
    std::size_t target_frames;     // topped up to this many frames queued
    std::size_t low_frames;        // looked at again once no more than this is left
    std::size_t least_wait_frames; // and not sooner than this after a top-up
    bool operator==(const SilenceLevels &) const = default;
};

// What a device that cannot take frames back has shown it needs: none yet (Short), that it
// plays the few frames behind a tail (TwoSteps), or that it waits for more (FullRing).
Silence silence_for(bool takes_back, bool ring_comes_back, Silence learned);

// step_frames: the stream's step of silence, at most buffer_frames.
SilenceLevels silence_levels(Silence kind, std::size_t step_frames, std::size_t buffer_frames);

} // namespace voice
