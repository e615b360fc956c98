// voctool's sound readers over arbitrary files. Its WAV reader must never read outside them
// nor take more memory than the file can fill, and what it reads comes back unchanged
// through the writer and the reader again. What libsndfile reads of them, written by the
// streamed voice writer as 16-bit sound in small blocks, must come back sample for sample
// through the board's own decoding.
#include "audio_files/sound_file_reader.h"
#include "audio_files/voc_file_decoder.h"
#include "audio_files/voc_stream_writer.h"
#include "audio_files/wav_file.h"
#include "fuzz_input.h"
#include "voice/channel_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

using fuzz_input::check;

namespace {

void check_wav_reader(std::span<const std::byte> bytes, std::size_t size) {
    const voice::WavReadResult read = voice::parse_wav(bytes);
    if (read.error != voice::WavError::None)
        return;
    const voice::PcmAudio &audio = read.audio;
    check(audio.channels == 1 || audio.channels == 2);
    check(audio.sample_rate_hz > 0);
    check(audio.samples.size() % audio.channels == 0);
    check(audio.samples.size() <= size); // every sample takes at least one byte of the file
    const std::vector<std::byte> written = voice::wav_bytes(audio);
    const voice::WavReadResult again = voice::parse_wav(written);
    check(again.error == voice::WavError::None);
    check(again.audio.sample_rate_hz == audio.sample_rate_hz);
    check(again.audio.channels == audio.channels);
    check(again.audio.samples == audio.samples);
}

// The file as libsndfile must find it: a path, here to a file in memory only.
class MemoryFile {
public:
    explicit MemoryFile(std::span<const std::byte> bytes)
        : fd_(memfd_create("fuzz_sound", MFD_CLOEXEC)) {
        if (fd_ >= 0 &&
            write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// Sound written no longer than a load reads, so that the board's decoding sees all of it.
constexpr std::size_t MaxSamples = 150000;

void check_encoding(std::span<const std::byte> bytes) {
    const MemoryFile file(bytes);
    if (!file.ok())
        return;
    voice::SoundFileReader::OpenError why;
    const auto reader = voice::SoundFileReader::open(file.path(), why);
    if (!reader)
        return;
    const voice::SoundFileInfo &info = reader->info();
    check(info.channels >= 1 && info.rate_hz >= 1);
    const auto channels = static_cast<std::uint8_t>(info.channels > 2 ? 1 : info.channels);
    std::vector<std::byte> out = voice::voc_file_header(voice::VocVersion120);
    voice::VocSoundWriter writer(
        [&](std::span<const std::byte> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
            return true;
        },
        4096);
    const voice::VocSoundWritten begun =
        writer.begin({voice::VocCodec::Signed16, info.rate_hz, channels, false});
    if (begun.error != voice::VocWriteError::None) {
        check(begun.error == voice::VocWriteError::Rate);
        return;
    }
    std::vector<std::int16_t> samples(1000 * info.channels);
    std::vector<std::int16_t> mixed(1000);
    std::vector<std::int16_t> pushed;
    while (pushed.size() < MaxSamples) {
        const std::size_t got = reader->read(samples);
        if (got == 0)
            break;
        std::span<const std::int16_t> piece(samples.data(), got * info.channels);
        if (info.channels > 2) {
            voice::map_channels(piece, info.channels, mixed, 1);
            piece = std::span<const std::int16_t>(mixed).first(got);
        }
        piece =
            piece.first(std::min(piece.size(), MaxSamples - pushed.size()) / channels * channels);
        check(writer.push(piece));
        pushed.insert(pushed.end(), piece.begin(), piece.end());
    }
    check(writer.end());
    out.push_back(std::byte{0});
    voice::PcmAudio decoded;
    const voice::VocFileDecode result = voice::decode_voc_file(out, decoded);
    if (pushed.empty()) {
        check(result.error == voice::VocFileError::NoSound);
        return;
    }
    check(result.error == voice::VocFileError::None);
    check(decoded.sample_rate_hz == info.rate_hz);
    check(decoded.channels == channels);
    check(decoded.samples == pushed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz_input::ExactCopy copy(data, size);
    check_wav_reader(copy.bytes(), size);
    check_encoding(copy.bytes());
    return 0;
}
