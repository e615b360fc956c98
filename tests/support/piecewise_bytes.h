// Voice data in memory handed out in pieces no longer than a given size, each copied into a
// buffer of its exact length: a reader that keeps a span past the next read, or reads past the
// piece it was given, shows up under the address sanitizer.
#pragma once

#include "voice/voice_bytes.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>

namespace testing_support {

class PiecewiseBytes final : public voice::VoiceBytes {
public:
    // piece_bytes is raised to the least the contract of read() allows.
    PiecewiseBytes(std::span<const std::byte> data, std::size_t piece_bytes)
        : data_(data), piece_bytes_(std::max(piece_bytes, voice::VocBlockHeadBytes)) {}
    std::size_t size() const override { return data_.size(); }
    std::span<const std::byte> read(std::size_t offset, std::size_t count) override {
        const std::size_t length = std::min({count, data_.size() - offset, piece_bytes_});
        piece_ = std::make_unique<std::byte[]>(length);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset), length, piece_.get());
        ++reads_;
        return {piece_.get(), length};
    }
    std::size_t reads() const { return reads_; }

private:
    std::span<const std::byte> data_;
    std::size_t piece_bytes_;
    std::unique_ptr<std::byte[]> piece_;
    std::size_t reads_ = 0;
};

} // namespace testing_support
