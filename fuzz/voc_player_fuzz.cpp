// The VOC block player over arbitrary voice data: a bounded number of render calls must never
// read outside the data, never hang, and keep render()'s promises about what it writes. Read
// in pieces, the same data must play the same, call by call.
#include "fuzz_input.h"
#include "support/piecewise_bytes.h"
#include "voice/voc_player.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using fuzz_input::check;

constexpr std::size_t RenderCalls = 400;
constexpr std::size_t EndLoopAtCall = 40;
constexpr std::int16_t Untouched = 0x5A5A;
// Sample counts that fit mono and stereo frames alike, from tiny to the audio thread's chunk.
constexpr std::array<std::size_t, 6> ChunkSamples = {2, 6, 64, 510, 512, 4096};

// Every sample rendered, and the frame count of each call.
std::vector<std::int16_t> play(voice::VocPlayer &player) {
    std::vector<std::int16_t> played;
    std::array<std::int16_t, 4096 + 1> out{};
    for (std::size_t call = 0; call < RenderCalls; ++call) {
        if (call == EndLoopAtCall)
            player.end_loop();
        const std::size_t samples = ChunkSamples[call % ChunkSamples.size()];
        const bool was_finished = player.finished();
        const voice::FrameFormat format = player.format();
        check(format.channels >= 1 && format.channels <= 2);
        std::fill(out.begin(), out.end(), Untouched);
        const std::size_t frames = player.render(std::span(out).first(samples));
        check(frames <= samples / format.channels);
        // Nothing is written past the frames reported, nor past the span given.
        for (std::size_t i = frames * format.channels; i <= samples; ++i)
            check(out[i] == Untouched);
        if (was_finished)
            check(frames == 0);
        played.push_back(static_cast<std::int16_t>(frames));
        played.insert(played.end(), out.begin(),
                      out.begin() + static_cast<std::ptrdiff_t>(frames * format.channels));
        if (frames == 0) {
            // The audio thread takes 0 for the end of the sound.
            check(player.finished());
            break;
        }
        check(format.sample_rate_hz >= 1000 && format.sample_rate_hz <= 1000000);
        (void)player.take_marker();
    }
    return played;
}

void play_both_ways(std::span<const std::byte> data, bool endless_once) {
    voice::VocPlayer whole;
    whole.play_endless_repeats_once(endless_once);
    whole.start(data);
    const std::vector<std::int16_t> expected = play(whole);
    testing_support::PiecewiseBytes pieces(data, 23);
    voice::VocPlayer piecewise;
    piecewise.play_endless_repeats_once(endless_once);
    piecewise.start(pieces);
    check(play(piecewise) == expected);
    check(piecewise.end_reason() == whole.end_reason());
    check(piecewise.end_offset() == whole.end_offset());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz_input::ExactCopy copy(data, size);
    play_both_ways(copy.bytes(), false);
    play_both_ways(copy.bytes(), true);
    return 0;
}
