/*
 * Estimates the frames still unplayed as those written less what the nominal rate would have
 * played since origin_.
 */
#include "voice/stream/pacer.h"

#include <algorithm>

namespace voice {

void Pacer::reset() {
    started_ = false;
    written_ = 0;
}

void Pacer::on_write(std::size_t frames, Clock::time_point now) {
    if (!started_) {
        started_ = true;
        origin_ = now;
    }
    written_ += frames;
}

void Pacer::follow_device(std::size_t queued_frames, Clock::time_point now) {
    if (!started_)
        return;
    const std::uint64_t played = written_ - std::min<std::uint64_t>(queued_frames, written_);
    // Places origin_ so that pending() agrees with the device now: at 48000 Hz, with 4800 frames
    // written and 2400 queued, it becomes 50 ms ago.
    origin_ = now - std::chrono::nanoseconds(
                        static_cast<std::int64_t>(static_cast<double>(played) * 1e9 / rate_hz_));
}

void Pacer::take_back(std::size_t frames) {
    // Capped because written_ is unsigned and would wrap below zero.
    written_ -= std::min<std::uint64_t>(frames, written_);
}

std::size_t Pacer::pending(Clock::time_point now) const {
    if (!started_)
        return 0;
    const double elapsed_s = std::chrono::duration<double>(now - origin_).count();
    const auto played = static_cast<std::uint64_t>(std::max(0.0, elapsed_s) * rate_hz_);
    return written_ > played ? static_cast<std::size_t>(written_ - played) : 0;
}

} // namespace voice
