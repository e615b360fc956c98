// A plain linear-interpolation rate converter for the file tools, where a sound block at a
// second rate has to join the first one. Not for playback: it does not filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voice {

class LinearResampler {
public:
    LinearResampler(std::uint32_t in_rate_hz, std::uint32_t out_rate_hz, std::uint8_t channels);
    // Interleaved frames in; the frames they complete are appended to out.
    void push(std::span<const std::int16_t> in, std::vector<std::int16_t> &out);
    // Appends what is left once no more input comes.
    void finish(std::vector<std::int16_t> &out);

private:
    void emit(std::uint64_t index, std::uint64_t remainder, std::span<const std::int16_t> in,
              std::vector<std::int16_t> &out) const;
    std::int16_t frame_sample(std::uint64_t index, std::size_t channel,
                              std::span<const std::int16_t> in) const;

    std::uint64_t in_rate_;
    std::uint64_t out_rate_;
    std::size_t channels_;
    std::uint64_t next_output_ = 0;        // index of the next output frame
    std::uint64_t consumed_ = 0;           // input frames before the current piece
    std::vector<std::int16_t> last_frame_; // the input frame just before the current piece
};

} // namespace voice
