#include "voice/stream/silence_levels.h"

#include <algorithm>
#include <iterator>

namespace voice {

namespace {

// In eighths of a step; a target of 0 is the whole ring.
struct SilenceRow {
    Silence kind;
    std::size_t target_eighths;
    std::size_t low_eighths;
    bool low_at_most_half_target;
    std::size_t least_wait_eighths;
};

// Short: a server that holds the step and an eighth unplayed is looked at every half step.
constexpr SilenceRow SilenceRows[] = {
    {Silence::Short,    9,  8, false, 4},
    {Silence::TwoSteps, 16, 8, true,  0},
    {Silence::FullRing, 0,  8, true,  0},
};

std::size_t eighths(std::size_t step_frames, std::size_t count) {
    return step_frames * (count / 8) + step_frames * (count % 8) / 8;
}

} // namespace

Silence silence_for(bool takes_back, bool ring_comes_back, Silence learned) {
    if (!takes_back)
        return learned;
    return ring_comes_back ? Silence::FullRing : Silence::TwoSteps;
}

SilenceLevels silence_levels(Silence kind, std::size_t step_frames, std::size_t buffer_frames) {
    const SilenceRow &row = *std::find_if(std::begin(SilenceRows), std::end(SilenceRows),
                                          [kind](const SilenceRow &r) { return r.kind == kind; });
    const std::size_t target =
        row.target_eighths == 0 ? buffer_frames
                                : std::min(buffer_frames, eighths(step_frames, row.target_eighths));
    std::size_t low = eighths(step_frames, row.low_eighths);
    if (row.low_at_most_half_target)
        low = std::min(low, target / 2);
    return {target, low, eighths(step_frames, row.least_wait_eighths)};
}

} // namespace voice
