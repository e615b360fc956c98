#include "audio_files/file_voice_bytes.h"

#include <algorithm>
#include <limits>

namespace voice {

namespace {

// Large enough that the reads cost nothing beside decoding, small beside any memory budget.
constexpr std::size_t PieceBytes = 65536;

} // namespace

std::unique_ptr<FileVoiceBytes> FileVoiceBytes::open(const std::string &path) {
    std::unique_ptr<FileVoiceBytes> file(new FileVoiceBytes);
    file->in_.open(path, std::ios::binary);
    if (!file->in_)
        return nullptr;
    const std::streamoff end =
        file->in_.seekg(0, std::ios::end) ? std::streamoff(file->in_.tellg()) : -1;
    file->in_.clear();
    if (end < 0) {
        file->seekable_ = false;
        return file->read_whole() ? std::move(file) : nullptr;
    }
    file->size_ = static_cast<std::size_t>(std::min<std::uintmax_t>(
        static_cast<std::uintmax_t>(end), std::numeric_limits<std::size_t>::max()));
    file->piece_.resize(PieceBytes);
    // A directory opens, but its first read fails.
    if (!file->fill(0))
        return nullptr;
    return file;
}

bool FileVoiceBytes::read_whole() {
    std::vector<std::byte> piece(PieceBytes);
    while (in_.read(reinterpret_cast<char *>(piece.data()), PieceBytes) || in_.gcount() > 0)
        whole_.insert(whole_.end(), piece.begin(), piece.begin() + in_.gcount());
    size_ = whole_.size();
    return !in_.bad();
}

// Reads the piece that starts at offset; where the file gives fewer bytes than its size
// promised, the rest are zeros and the read has failed.
bool FileVoiceBytes::fill(std::size_t offset) {
    piece_at_ = offset;
    piece_bytes_ = std::min(PieceBytes, size_ - offset);
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char *>(piece_.data()), static_cast<std::streamsize>(piece_bytes_));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0));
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
    if (!seekable_)
        return std::span(whole_).subspan(offset, count);
    const std::size_t need = std::min(count, VocBlockHeadBytes);
    if (offset < piece_at_ || offset + need > piece_at_ + piece_bytes_)
        fill(offset);
    const std::size_t in_piece = offset - piece_at_;
    return std::span(piece_).subspan(in_piece, std::min(count, piece_bytes_ - in_piece));
}

std::vector<std::byte> first_bytes(VoiceBytes &data, std::size_t count) {
    std::vector<std::byte> out;
    count = std::min(count, data.size());
    while (out.size() < count) {
        const std::span<const std::byte> piece = data.read(out.size(), count - out.size());
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

} // namespace voice
