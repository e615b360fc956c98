// Sound files in every format libsndfile reads (WAV in all its encodings, W64, AIFF, FLAC,
// Ogg, Opus, MP3, ...), known by their content, read as 16-bit frames piece by piece so that
// memory stays the same whatever the file's length. The one unit that calls libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace voice {

struct SoundFileInfo {
    std::string format;   // the container, as libsndfile names it ("WAV (Microsoft)")
    std::string encoding; // the samples' encoding ("Signed 16 bit PCM")
    std::uint32_t rate_hz = 0;
    unsigned channels = 0;
    std::uint64_t frames = 0;
    bool frames_known = false; // not for a stream whose header does not tell
};

class SoundFileReader {
public:
    struct OpenError {
        bool unreadable = false; // cannot be read at all (missing, a directory, no access)
        std::string text;        // libsndfile's reason
    };
    // "-" is standard input. Null when the file cannot be read or libsndfile takes no format
    // from its content.
    static std::unique_ptr<SoundFileReader> open(const std::string &path, OpenError &error);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader &) = delete;
    SoundFileReader &operator=(const SoundFileReader &) = delete;

    const SoundFileInfo &info() const { return info_; }
    // Interleaved frames into out, whose size is a whole number of frames; the frames read,
    // 0 at the end or on an error.
    std::size_t read(std::span<std::int16_t> out);
    // The read that ended was an error (a damaged frame, a failing disk), not the end; text
    // says what.
    bool failed() const { return failed_; }
    std::string error_text() const;

private:
    struct Handle;
    explicit SoundFileReader(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> handle_;
    SoundFileInfo info_;
    bool failed_ = false;
};

} // namespace voice
