// Voice data that is read piece by piece rather than held whole in memory: a file the tools
// read as they play it, whatever its size. The board's own data is a buffer and needs none.
#pragma once

#include "voice/voc_blocks.h"

#include <algorithm>
#include <cstddef>
#include <span>

namespace voice {

class VoiceBytes {
public:
    virtual ~VoiceBytes() = default;
    virtual std::size_t size() const = 0;
    // The bytes from offset (at most size()) on, valid until the next call: at most count of
    // them, and no fewer than min(count, size() - offset, VocBlockHeadBytes), so that a block's
    // header and fields always come in one piece. Bytes that cannot be read come as zeros; the
    // source says so in its own way.
    virtual std::span<const std::byte> read(std::size_t offset, std::size_t count) = 0;
};

// The bytes of another source from an offset on: the voice data after a file's header.
class VoiceBytesFrom final : public VoiceBytes {
public:
    VoiceBytesFrom(VoiceBytes &whole, std::size_t from)
        : whole_(whole), from_(std::min(from, whole.size())) {}
    std::size_t size() const override { return whole_.size() - from_; }
    std::span<const std::byte> read(std::size_t offset, std::size_t count) override {
        return whole_.read(from_ + offset, count);
    }

private:
    VoiceBytes &whole_;
    std::size_t from_;
};

} // namespace voice
