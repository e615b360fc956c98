#include "audio_files/file_voice_bytes.h"

#include <algorithm>
#include <limits>

namespace voice {

namespace {

// Large enough that the reads cost nothing beside decoding, small beside any memory budget.
constexpr std::size_t PieceBytes = 65536;

} // namespace

std::unique_ptr<FileVoiceBytes> FileVoiceBytes::open(const std::string &path) {
    std::unique_ptr<FileVoiceBytes> bytes(new FileVoiceBytes);
    bytes->file_.reset(std::fopen(path == "-" ? "/dev/stdin" : path.c_str(), "rb"));
    if (!bytes->file_)
        return nullptr;
    bytes->piece_.resize(PieceBytes);
    const long end =
        std::fseek(bytes->file_.get(), 0, SEEK_END) == 0 ? std::ftell(bytes->file_.get()) : -1;
    if (end < 0)
        return nullptr;
    bytes->size_ = static_cast<std::size_t>(std::min<unsigned long>(
        static_cast<unsigned long>(end), std::numeric_limits<std::size_t>::max()));
    // A directory opens, but its first read fails.
    if (!bytes->fill(0))
        return nullptr;
    return bytes;
}

// Reads the piece that starts at offset; where the file gives fewer bytes than its size
// promised, the rest are zeros and the read has failed.
bool FileVoiceBytes::fill(std::size_t offset) {
    piece_at_ = offset;
    // offset must not exceed size_, or the unsigned difference wraps.
    piece_bytes_ = std::min(PieceBytes, size_ - offset);
    std::size_t got = 0;
    if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) == 0)
        got = std::fread(piece_.data(), 1, piece_bytes_, file_.get());
    if (got < piece_bytes_) {
        std::fill(piece_.begin() + static_cast<std::ptrdiff_t>(got),
                  piece_.begin() + static_cast<std::ptrdiff_t>(piece_bytes_), std::byte{0});
        failed_ = true;
        return false;
    }
    return true;
}

std::span<const std::byte> FileVoiceBytes::read(std::size_t offset, std::size_t count) {
    count = std::min(count, size_ - offset);
    const std::size_t need = std::min(count, VocBlockHeadBytes);
    // A span shorter than count is allowed, but not one that cuts a block head: when the piece
    // ends inside it, a new piece is loaded from offset. That overwrites the bytes of spans handed
    // out before.
    if (offset < piece_at_ || offset + need > piece_at_ + piece_bytes_)
        fill(offset);
    const std::size_t in_piece = offset - piece_at_;
    return std::span(piece_).subspan(in_piece, std::min(count, piece_bytes_ - in_piece));
}

std::vector<std::byte> first_bytes(VoiceBytes &data, std::size_t count) {
    std::vector<std::byte> out;
    count = std::min(count, data.size());
    // One read may give only a part, so the loop asks again from where the last one ended.
    while (out.size() < count) {
        const std::span<const std::byte> piece = data.read(out.size(), count - out.size());
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

} // namespace voice
