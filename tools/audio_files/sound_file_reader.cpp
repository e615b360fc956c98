#include "audio_files/sound_file_reader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace voice {

namespace {

// A pipe as libsndfile's readers want a file: they look at the start, go back and read it
// again (FLAC, Ogg). The first bytes are kept so that they can; past them the stream only
// goes forward, and memory stays bounded. libsndfile's own pipe support takes WAV but not
// FLAC.
class PipeInput {
public:
    explicit PipeInput(int fd) : fd_(fd) {}

    static sf_count_t length(void *) { return SF_COUNT_MAX; }
    static sf_count_t seek(sf_count_t offset, int whence, void *self) {
        auto &in = *static_cast<PipeInput *>(self);
        const sf_count_t target = whence == SEEK_SET   ? offset
                                  : whence == SEEK_CUR ? in.at_ + offset
                                                       : -1;
        // Back only while every byte passed is still kept; never forward past what was read,
        // so that a reader looking for chunks after the data does not read it all through.
        if (target < 0 || target > in.pulled_ || (target < in.pulled_ && in.pulled_ > in.kept()))
            return -1;
        in.at_ = target;
        return target;
    }
    static sf_count_t read(void *to, sf_count_t count, void *self) {
        auto &in = *static_cast<PipeInput *>(self);
        auto *out = static_cast<unsigned char *>(to);
        sf_count_t done = 0;
        if (in.at_ < in.pulled_) {
            const sf_count_t from_kept = std::min(count, in.pulled_ - in.at_);
            std::memcpy(out, in.kept_.data() + in.at_, static_cast<std::size_t>(from_kept));
            done = from_kept;
            in.at_ += from_kept;
        }
        // libsndfile takes a short read for the end: a pipe's pieces are joined up.
        while (done < count) {
            const sf_count_t got = in.pull(out + done, count - done);
            if (got <= 0)
                break;
            done += got;
            in.at_ += got;
        }
        return done;
    }
    static sf_count_t tell(void *self) { return static_cast<PipeInput *>(self)->at_; }
    static sf_count_t no_write(const void *, sf_count_t, void *) { return 0; }

private:
    static constexpr sf_count_t KeptBytes = 1 << 20;

    sf_count_t kept() const { return static_cast<sf_count_t>(kept_.size()); }
    sf_count_t pull(unsigned char *to, sf_count_t count) {
        ssize_t got;
        do
            got = ::read(fd_, to, static_cast<std::size_t>(count));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return got;
        if (pulled_ == kept() && kept() < KeptBytes)
            kept_.insert(kept_.end(), to, to + std::min<sf_count_t>(got, KeptBytes - kept()));
        pulled_ += got;
        return got;
    }

    int fd_;
    std::vector<unsigned char> kept_;
    sf_count_t pulled_ = 0; // from the pipe
    sf_count_t at_ = 0;     // where libsndfile reads next
};

std::int16_t to_sample(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<std::int16_t>(std::lrint(std::clamp(value * 32768.0, -32768.0, 32767.0)));
}

bool is_regular(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::string format_name(int format) {
    SF_FORMAT_INFO named{};
    named.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &named, sizeof named) != 0 ||
        named.name == nullptr)
        return "format 0x" + std::to_string(format);
    return named.name;
}

} // namespace

struct SoundFileReader::Handle {
    SF_VIRTUAL_IO io{PipeInput::length, PipeInput::seek, PipeInput::read, PipeInput::no_write,
                     PipeInput::tell};
    std::unique_ptr<PipeInput> pipe;
    SNDFILE *file = nullptr;
    bool decoded_as_float = false;
    std::vector<double> decoded;
    ~Handle() {
        if (file != nullptr)
            sf_close(file);
    }
};

std::unique_ptr<SoundFileReader> SoundFileReader::open(const std::string &path, OpenError &error) {
    struct stat status {};
    if (path != "-" && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = {true, "a directory"};
        return nullptr;
    }
    SF_INFO info{};
    auto handle = std::make_unique<Handle>();
    if (path != "-") {
        handle->file = sf_open(path.c_str(), SFM_READ, &info);
    } else if (is_regular(STDIN_FILENO)) {
        handle->file = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
    } else {
        handle->pipe = std::make_unique<PipeInput>(STDIN_FILENO);
        handle->file = sf_open_virtual(&handle->io, SFM_READ, &info, handle->pipe.get());
    }
    if (handle->file == nullptr || info.channels < 1 || info.samplerate < 1) {
        error = {sf_error(handle->file) == SF_ERR_SYSTEM, sf_strerror(handle->file)};
        return nullptr;
    }
    // Float samples past full scale are clipped rather than wrapped round.
    sf_command(handle->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // libsndfile gives float and decoded sound as 16-bit without scaling it to full scale:
    // those are read as float, which it scales, and rounded here.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    handle->decoded_as_float =
        subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || subtype == SF_FORMAT_VORBIS ||
        subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I ||
        subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
    std::unique_ptr<SoundFileReader> reader(new SoundFileReader(std::move(handle)));
    SoundFileInfo &out = reader->info_;
    out.format = format_name(info.format & SF_FORMAT_TYPEMASK);
    out.encoding = format_name(info.format & SF_FORMAT_SUBMASK);
    out.rate_hz = static_cast<std::uint32_t>(info.samplerate);
    out.channels = static_cast<unsigned>(info.channels);
    out.frames_known = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    out.frames = out.frames_known ? static_cast<std::uint64_t>(info.frames) : 0;
    return reader;
}

SoundFileReader::SoundFileReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

SoundFileReader::~SoundFileReader() = default;

std::size_t SoundFileReader::read(std::span<std::int16_t> out) {
    const sf_count_t frames = static_cast<sf_count_t>(out.size() / info_.channels);
    sf_count_t got = 0;
    if (handle_->decoded_as_float) {
        handle_->decoded.resize(out.size());
        got = sf_readf_double(handle_->file, handle_->decoded.data(), frames);
        const std::size_t samples =
            static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * info_.channels;
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = to_sample(handle_->decoded[i]);
    } else {
        got = sf_readf_short(handle_->file, out.data(), frames);
    }
    if (got < frames && sf_error(handle_->file) != SF_ERR_NO_ERROR)
        failed_ = true;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::string SoundFileReader::error_text() const {
    return sf_strerror(handle_->file);
}

} // namespace voice
