/*
 * Scales 16-bit samples by linear ramps and mixes a kept, already faded tail into the frames that
 * follow it. keep_fade() stores the tail; then crossfade_into() uses it up over one or more calls,
 * or take_fade() hands out what is left. begin_ and crossfade_left_ remember how far that has
 * come, so a crossfade split over several writes goes on at the right gain.
 */
#include "voice/stream/envelope.h"

#include <algorithm>
#include <cmath>

namespace voice {

namespace {

std::int16_t saturated(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

} // namespace

Envelope::Envelope(std::size_t ramp_frames, unsigned channels)
    : ramp_frames_(std::max<std::size_t>(1, ramp_frames)), channels_(std::max(1u, channels)) {
    fade_.reserve(ramp_frames_ * channels_);
}

// With a ramp of 3 frames, down gives 3/4, 2/4, 1/4 and up gives 1/4, 2/4, 3/4. frame must not
// exceed ramp_frames_, since the subtraction is unsigned.
double Envelope::gain(std::size_t frame, bool down) const {
    const double step = static_cast<double>(down ? ramp_frames_ - frame : frame + 1);
    return step / static_cast<double>(ramp_frames_ + 1);
}

void Envelope::fade_out(std::span<std::int16_t> samples) const {
    const std::size_t frames = std::min(samples.size() / channels_, ramp_frames_);
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels_; ++c) {
            std::int16_t &sample = samples[f * channels_ + c];
            sample = static_cast<std::int16_t>(std::lround(sample * gain(f, true)));
        }
}

void Envelope::fade_in(std::span<std::int16_t> samples) const {
    const std::size_t frames = std::min(samples.size() / channels_, ramp_frames_);
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels_; ++c) {
            std::int16_t &sample = samples[f * channels_ + c];
            sample = static_cast<std::int16_t>(std::lround(sample * gain(f, false)));
        }
}

void Envelope::keep_fade(std::span<const std::int16_t> frames) {
    frames = frames.first(std::min(frames.size(), ramp_frames_ * channels_));
    fade_.assign(frames.begin(), frames.end());
    begin_ = 0;
    fade_out(fade_);
    // The crossfade lasts the whole ramp even when fewer frames were kept, so the new sound still
    // rises gradually; with nothing kept it starts at full gain.
    crossfade_left_ = fade_.empty() ? 0 : ramp_frames_;
}

void Envelope::drop_fade() {
    fade_.clear();
    begin_ = 0;
    crossfade_left_ = 0;
}

// The span points into fade_, so it must be used before the next keep_fade() or drop_fade().
std::span<const std::int16_t> Envelope::take_fade() {
    const std::span<const std::int16_t> rest = std::span(fade_).subspan(begin_);
    begin_ = fade_.size();
    crossfade_left_ = 0;
    return rest;
}

// Frame k of the crossfade takes (k + 1) / (N + 1) of the new sound and (N - k) / (N + 1) of
// the old, already in the fade. The new sound's share is cut towards zero, so that with the
// fade's rounding the sum stays within the louder sound's own peak.
void Envelope::crossfade_into(std::span<std::int16_t> out) {
    const std::size_t frames = std::min(out.size() / channels_, crossfade_left_);
    const std::size_t first = ramp_frames_ - crossfade_left_;
    const std::size_t fade_frames = fade_.size() / channels_;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t k = first + f;
        for (unsigned c = 0; c < channels_; ++c) {
            std::int16_t &sample = out[f * channels_ + c];
            const int old = k < fade_frames ? fade_[k * channels_ + c] : 0;
            sample = saturated(static_cast<int>(std::trunc(sample * gain(k, false))) + old);
        }
    }
    crossfade_left_ -= frames;
    // Capped because the crossfade can outlast a short fade: with a ramp of 4 and 2 mono frames
    // kept, begin_ stops at 2 while k runs on to 3.
    begin_ = std::min(fade_.size(), (first + frames) * channels_);
}

} // namespace voice
