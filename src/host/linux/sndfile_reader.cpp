/*
 * Decodes sound files into interleaved 16-bit samples with libsndfile, which reads through
 * callbacks instead of opening the file itself. The reader's open() wraps the handle in a FileIo,
 * whose address libsndfile passes back to the callbacks; a SndSoundFile then takes over both and
 * decodes block by block through doubles. Read errors are noted in the FileIo, because a callback
 * can return only a byte count, and surface through faulted() once a read comes up short.
 */
#include "host/linux/sndfile_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace host {

namespace {

// A frame format carries at most 255 channels.
constexpr int MaxChannels = 255;
constexpr std::size_t DecodeSamples = 8192; // doubles decoded at a time

// Where libsndfile's reads stand in the file: the board's files know no tell.
struct FileIo {
    std::unique_ptr<ReadableFile> file;
    std::int64_t size_bytes = 0;
    std::int64_t position = 0;
    bool failed = false;
};

FileIo &io_of(void *user) {
    return *static_cast<FileIo *>(user);
}

sf_count_t io_length(void *user) {
    return io_of(user).size_bytes;
}

// The position moves only after the file has accepted the seek, so a refused one leaves it as it
// was. In a file of 1000 bytes, SEEK_END with -128 gives 872.
sf_count_t io_seek(sf_count_t offset, int whence, void *user) {
    FileIo &io = io_of(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = io.position + offset;
    else if (whence == SEEK_END)
        target = io.size_bytes + offset;
    if (target < 0 || !io.file->seek(target))
        return -1;
    io.position = target;
    return target;
}

sf_count_t io_read(void *ptr, sf_count_t count, void *user) {
    FileIo &io = io_of(user);
    if (count <= 0)
        return 0;
    FileError error = FileError::None;
    const std::size_t got = io.file->read(
        std::span(static_cast<std::byte *>(ptr), static_cast<std::size_t>(count)), error);
    io.position += static_cast<std::int64_t>(got);
    // Stays set once set: libsndfile sees just a short count, so finish() looks here to tell a
    // failure from the end.
    io.failed = io.failed || error != FileError::None;
    return static_cast<sf_count_t>(got);
}

sf_count_t io_write(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t io_tell(void *user) {
    return io_of(user).position;
}

// libsndfile scales every integer format to [-1, 1) by its power of two, so 8 and 16 bits
// come back exactly; NaN, which no step of a decoder should make, is silence.
std::int16_t to_sample(double value) {
    if (std::isnan(value))
        return 0;
    // Full scale 1.0 would be 32768, one past the largest 16-bit value, so it is held at 32767;
    // 0.5 becomes 16384.
    const double scaled = std::clamp(value * 32768.0, -32768.0, 32767.0);
    return static_cast<std::int16_t>(std::lrint(scaled));
}

class SndSoundFile final : public SoundFile {
public:
    SndSoundFile(std::unique_ptr<FileIo> io, SNDFILE *sndfile, const SF_INFO &info)
        : io_(std::move(io)), sndfile_(sndfile), info_(info), data_cut_(data_cut(sndfile)),
          decoded_(std::max<std::size_t>(DecodeSamples, static_cast<std::size_t>(info.channels))) {}
    ~SndSoundFile() override {
        // libsndfile goes first, while the FileIo its callbacks use still exists and its file is
        // open.
        sf_close(sndfile_);
        io_->file->close();
    }
    SndSoundFile(const SndSoundFile &) = delete;
    SndSoundFile &operator=(const SndSoundFile &) = delete;

    SoundFileFormat format() const override {
        return {static_cast<std::uint32_t>(info_.samplerate),
                static_cast<unsigned>(info_.channels)};
    }

    // Returns frames, not samples, and leaves a tail of out smaller than one frame untouched. For
    // stereo and 10000 samples, 5000 frames are wanted: decoded_ holds 8192 / 2 = 4096, so the
    // first pass asks for 4096 and the second for 904.
    std::size_t read(std::span<std::int16_t> out) override {
        const auto channels = static_cast<std::size_t>(info_.channels);
        const std::size_t wanted = out.size() / channels;
        std::size_t done = 0;
        while (done < wanted && !ended_) {
            const std::size_t ask = std::min(wanted - done, decoded_.size() / channels);
            const sf_count_t got =
                sf_readf_double(sndfile_, decoded_.data(), static_cast<sf_count_t>(ask));
            const std::size_t frames = got > 0 ? static_cast<std::size_t>(got) : 0;
            for (std::size_t i = 0; i < frames * channels; ++i)
                out[done * channels + i] = to_sample(decoded_[i]);
            done += frames;
            frames_read_ += static_cast<std::int64_t>(frames);
            // When the file ends exactly where a request does, this is not reached yet: faulted()
            // is settled by the next read, which gets no frames.
            if (frames < ask)
                finish();
        }
        return done;
    }

    bool faulted() const override { return faulted_; }

private:
    // A data chunk longer than the file is read to the file's end and no further: only the
    // header parser's log tells that its stated length was not there.
    static bool data_cut(SNDFILE *sndfile) {
        std::vector<char> log(16384, '\0');
        // One byte less than the buffer is offered, so the text ends in a zero however long the
        // log is.
        sf_command(sndfile, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
        const std::string_view text(log.data());
        for (std::size_t at = text.find("data : "); at != std::string_view::npos;
             at = text.find("data : ", at + 1)) {
            const std::string_view line = text.substr(at, text.find('\n', at) - at);
            if (line.find("should be") != std::string_view::npos)
                return true;
        }
        return false;
    }

    void finish() {
        ended_ = true;
        // A length the file states and did not hold is a cut; formats that only estimate
        // theirs (SF_COUNT_MAX) state none.
        const bool short_of_length =
            info_.frames > 0 && info_.frames != SF_COUNT_MAX && frames_read_ < info_.frames;
        // A header stating 1000 frames of which 900 came faults the file, even with no error from
        // libsndfile or the handle.
        faulted_ =
            io_->failed || sf_error(sndfile_) != SF_ERR_NO_ERROR || short_of_length || data_cut_;
    }

    std::unique_ptr<FileIo> io_;
    SNDFILE *sndfile_;
    SF_INFO info_;
    bool data_cut_;
    std::vector<double> decoded_;
    std::int64_t frames_read_ = 0;
    bool ended_ = false;
    bool faulted_ = false;
};

class SndfileReader final : public SoundFileReader {
public:
    std::unique_ptr<SoundFile> open(std::unique_ptr<ReadableFile> file) override {
        if (file == nullptr)
            return nullptr;
        auto io = std::make_unique<FileIo>();
        io->size_bytes = std::max<std::int64_t>(file->size(), 0);
        io->file = std::move(file);
        SF_VIRTUAL_IO calls{io_length, io_seek, io_read, io_write, io_tell};
        SF_INFO info{};
        // The raw pointer stays good when io is moved into the SndSoundFile below: the move hands
        // over the FileIo without relocating it.
        SNDFILE *sndfile = sf_open_virtual(&calls, SFM_READ, &info, io.get());
        if (sndfile == nullptr) {
            io->file->close();
            return nullptr;
        }
        // read() divides by the channel count, so zero must not get past here.
        if (info.channels < 1 || info.channels > MaxChannels || info.samplerate < 1) {
            sf_close(sndfile);
            io->file->close();
            return nullptr;
        }
        return std::make_unique<SndSoundFile>(std::move(io), sndfile, info);
    }
};

} // namespace

std::unique_ptr<SoundFileReader> make_sndfile_reader() {
    return std::make_unique<SndfileReader>();
}

} // namespace host
