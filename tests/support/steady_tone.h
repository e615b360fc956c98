// A frame source that plays one level on two channels for a given number of frames, at a rate
// of the test's choosing: a loud sound with nothing to resample or decode.
#pragma once

#include "voice/frame_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace support {

class SteadyTone final : public voice::FrameSource {
public:
    SteadyTone(std::size_t frames, std::uint32_t rate_hz, std::int16_t level)
        : frames_(frames), rate_hz_(rate_hz), level_(level) {}
    void start(std::span<const std::byte> voice_data) override {
        left_ = voice_data.empty() ? 0 : frames_;
    }
    std::size_t render(std::span<std::int16_t> out) override {
        const std::size_t frames = std::min(out.size() / 2, left_);
        std::fill_n(out.begin(), 2 * frames, level_);
        left_ -= frames;
        return frames;
    }
    voice::FrameFormat format() const override { return {rate_hz_, 2}; }
    void end_loop() override {}
    std::optional<std::uint16_t> take_marker() override { return std::nullopt; }

private:
    std::size_t frames_;
    std::uint32_t rate_hz_;
    std::int16_t level_;
    std::size_t left_ = 0;
};

} // namespace support
