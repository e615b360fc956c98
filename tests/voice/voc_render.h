// Plays voice data to its end for tests, recording the format of every render() call.
#pragma once

#include "voice/voc_player.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testing_support {

struct PlayedRun {
    voice::FrameFormat format;
    std::vector<std::int16_t> samples;
};

// Renders in calls of frames_per_call frames until the player finishes (or frame_limit
// frames have come, so that a fault cannot hang a test); calls in one format are merged.
inline std::vector<PlayedRun> play_runs(voice::VocPlayer &player, std::size_t frames_per_call = 7,
                                        std::size_t frame_limit = 1000000) {
    std::vector<PlayedRun> runs;
    std::vector<std::int16_t> buffer(frames_per_call * 2);
    std::size_t total = 0;
    while (!player.finished() && total < frame_limit) {
        const voice::FrameFormat format = player.format();
        const std::size_t frames =
            player.render(std::span(buffer).first(frames_per_call * format.channels));
        if (frames == 0)
            break;
        if (runs.empty() || !(runs.back().format == format))
            runs.push_back({format, {}});
        runs.back().samples.insert(runs.back().samples.end(), buffer.begin(),
                                   buffer.begin() +
                                       static_cast<std::ptrdiff_t>(frames * format.channels));
        total += frames;
    }
    return runs;
}

inline std::vector<std::int16_t> all_samples(const std::vector<PlayedRun> &runs) {
    std::vector<std::int16_t> out;
    for (const PlayedRun &run : runs)
        out.insert(out.end(), run.samples.begin(), run.samples.end());
    return out;
}

inline std::vector<std::int16_t> play_all(std::span<const std::byte> data,
                                          std::size_t frames_per_call = 7) {
    voice::VocPlayer player;
    player.start(data);
    return all_samples(play_runs(player, frames_per_call));
}

// Unsigned 8-bit sample values as the player renders them.
inline std::vector<std::int16_t> u8_samples(std::initializer_list<int> values) {
    std::vector<std::int16_t> out;
    for (int value : values)
        out.push_back(static_cast<std::int16_t>((value - 128) * 256));
    return out;
}

} // namespace testing_support
