// voctool's sound readers over arbitrary files. Its WAV reader must never read outside them
// nor take more memory than the file can fill, and what it reads comes back unchanged
// through the writer and the reader again. What libsndfile reads of them, written by the
// streamed voice writer as 16-bit sound in small blocks, must come back sample for sample
// through the board's own decoding; and a FLAC or Ogg file through a pipe on standard input
// must read as it does from the file, or not at all.
#include "audio_files/sound_file_reader.h"
#include "audio_files/voc_file_decoder.h"
#include "audio_files/voc_stream_writer.h"
#include "audio_files/wav_file.h"
#include "fuzz_input.h"
#include "voice/channel_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// Sound written no longer than a load reads, so that the board's decoding sees all of it.
constexpr std::size_t MaxSamples = 150000;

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

// Every frame the reader gives, up to MaxSamples samples.
std::vector<std::int16_t> all_samples(voice::SoundFileReader &reader) {
    std::vector<std::int16_t> samples(1000 * reader.info().channels);
    std::vector<std::int16_t> out;
    while (out.size() < MaxSamples) {
        const std::size_t got = reader.read(samples);
        if (got == 0)
            break;
        out.insert(out.end(), samples.begin(),
                   samples.begin() + static_cast<std::ptrdiff_t>(got * reader.info().channels));
    }
    return out;
}

// The bytes on standard input through a pipe, which holds them all at once when they are
// fewer than its buffer. Only for the formats that need voctool's own pipe reader, which keeps
// the start so that they can go back to it (FLAC, Ogg). Not for chunked formats (WAV, AIFF):
// where a damaged one claims more data than there is, libsndfile skips to the file's end on
// disk but scans the data for chunks on a pipe; nor for MPEG, whose decoder finds the frames
// of a damaged free-format stream only where it can seek.
void check_pipe_reads_as_the_file(std::span<const std::byte> bytes,
                                  const voice::SoundFileInfo &info,
                                  const std::vector<std::int16_t> &from_file) {
    const bool keeps_its_start =
        info.format.rfind("FLAC", 0) == 0 || info.format.rfind("OGG", 0) == 0;
    if (bytes.size() > 60000 || !keeps_its_start)
        return;
    int ends[2];
    if (pipe(ends) != 0)
        return;
    const bool written =
        write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(ends[1]);
    const int saved_stdin = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    if (written) {
        voice::SoundFileReader::OpenError why;
        if (const auto reader = voice::SoundFileReader::open("-", why)) {
            const std::vector<std::int16_t> from_pipe = all_samples(*reader);
            check(from_pipe.size() <= from_file.size());
            check(std::equal(from_pipe.begin(), from_pipe.end(), from_file.begin()));
        }
    }
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
}

void check_encoding(std::span<const std::byte> bytes) {
    const MemoryFile file(bytes);
    if (!file.ok())
        return;
    voice::SoundFileReader::OpenError why;
    const auto reader = voice::SoundFileReader::open(file.path(), why);
    if (!reader)
        return;
    {
        voice::SoundFileReader::OpenError again_why;
        const auto again = voice::SoundFileReader::open(file.path(), again_why);
        check(again != nullptr);
        check_pipe_reads_as_the_file(bytes, again->info(), all_samples(*again));
    }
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

// libvorbis leaks the stream's info when libsndfile gives up on a damaged Ogg file: not a
// fault of what is fuzzed here, and not one to stop the run.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libvorbis.so\nleak:libogg.so\nleak:libFLAC.so\nleak:libopus.so\n"
           "leak:libmpg123.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz_input::ExactCopy copy(data, size);
    check_wav_reader(copy.bytes(), size);
    check_encoding(copy.bytes());
    return 0;
}
