// A file read in pieces at any offset, as voice bytes: the tools walk a file of any size in the
// memory of one piece. A repeat goes back to bytes already passed, so the file must seek: a
// pipe does not open ("-" is standard input).
#pragma once

#include "voice/voice_bytes.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace voice {

class FileVoiceBytes final : public VoiceBytes {
public:
    // Null when the file cannot be opened, read or seek.
    static std::unique_ptr<FileVoiceBytes> open(const std::string &path);

    std::size_t size() const override { return size_; }
    std::span<const std::byte> read(std::size_t offset, std::size_t count) override;
    // A read came back short (the file shrank, or the disk failed); its bytes were zeros.
    bool failed() const { return failed_; }

private:
    struct Closer {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, Closer>;

    FileVoiceBytes() = default;
    bool fill(std::size_t offset);

    File file_;
    std::size_t size_ = 0;
    std::vector<std::byte> piece_;
    std::size_t piece_at_ = 0;
    std::size_t piece_bytes_ = 0;
    bool failed_ = false;
};

// The first count bytes of data (fewer where it is shorter), copied out.
std::vector<std::byte> first_bytes(VoiceBytes &data, std::size_t count);

} // namespace voice
