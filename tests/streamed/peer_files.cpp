/*
 * Makes test signals, stores them as raw doubles and decodes sound files along two routes, one
 * straight through libsndfile and one through the host's own reader, so that the results can be
 * compared. Samples are interleaved by channel throughout. The libsndfile route yields doubles,
 * which board_samples turns into the 16-bit values that largest_difference takes. The shell
 * helpers tell whether an outside program or ffmpeg encoder is there to be used.
 */
#include "peer_files.h"

#include "host/linux/posix_file_system.h"
#include "host/linux/sndfile_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// libsndfile 1.2.0 keeps the vorbis_info of an Ogg Vorbis stream whose end is cut off when it
// closes it: under LeakSanitizer that is its leak, not the reader's.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

namespace peers {

// Each channel gets its own low tone and phase, so swapped or merged channels show up: 440 Hz in
// the first, 880 Hz in the second. The two amplitudes add up to at most 0.75, which leaves
// headroom below full scale.
std::vector<double> test_signal(std::size_t frames, unsigned channels, unsigned rate_hz) {
    constexpr double Pi = 3.14159265358979323846;
    std::vector<double> samples(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate_hz;
        for (unsigned c = 0; c < channels; ++c) {
            const double low = 0.5 * std::sin(2 * Pi * 440.0 * (c + 1) * t + c);
            // A third of the rate keeps this tone below half the sample rate: at 8000 Hz it is
            // about 2667 Hz, not 3001.
            const double high = 0.25 * std::sin(2 * Pi * std::min(3001.0, rate_hz / 3.0) * t);
            samples[f * channels + c] = low + high;
        }
    }
    return samples;
}

void write_f64(const std::filesystem::path &path, const std::vector<double> &samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(double)));
}

std::vector<double> read_f64(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // The division rounds down, so a partial double at the end is dropped: 20 bytes give two
    // samples.
    std::vector<double> samples(bytes.size() / sizeof(double));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(double));
    return samples;
}

bool run(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool has_program(const std::string &name) {
    return run("command -v " + name);
}

bool ffmpeg_has_encoder(const std::string &encoder) {
    // The pipeline's status is grep's, and the spaces around the name stop it from matching part
    // of a longer one.
    return has_program("ffmpeg") &&
           run("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q ' " + encoder + " '");
}

std::vector<double> decode_with_libsndfile(const std::filesystem::path &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<double> samples;
    if (file == nullptr)
        return samples;
    std::vector<double> chunk(1000 * static_cast<std::size_t>(info.channels));
    while (const sf_count_t frames = sf_readf_double(file, chunk.data(), 1000))
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + frames * info.channels);
    sf_close(file);
    return samples;
}

std::int16_t board_sample(double value) {
    // NaN passes through clamp unchanged and has no integer value for lrint to give.
    if (std::isnan(value))
        return 0;
    // Full scale is lopsided: -1.0 gives -32768, but 1.0 would give 32768, which does not fit, and
    // is held at 32767.
    return static_cast<std::int16_t>(std::lrint(std::clamp(value * 32768.0, -32768.0, 32767.0)));
}

std::vector<std::int16_t> board_samples(const std::vector<double> &samples) {
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), board_sample);
    return out;
}

std::optional<Decoded> decode_with_board(const std::filesystem::path &path) {
    host::FileError error = host::FileError::None;
    std::unique_ptr<host::ReadableFile> file =
        host::open_regular_file_without_blocking(path, error);
    std::unique_ptr<host::SoundFile> sound = host::make_sndfile_reader()->open(std::move(file));
    if (sound == nullptr)
        return std::nullopt;
    Decoded decoded;
    decoded.format = sound->format();
    std::vector<std::int16_t> chunk(1000 * decoded.format.channels);
    // read counts frames, not samples, so the count is multiplied by the channels; zero ends the
    // loop, and faulted is asked only afterwards.
    while (const std::size_t frames = sound->read(chunk))
        decoded.samples.insert(decoded.samples.end(), chunk.begin(),
                               chunk.begin() + static_cast<long>(frames * decoded.format.channels));
    decoded.faulted = sound->faulted();
    return decoded;
}

int largest_difference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b) {
    // -1 marks differing lengths, which no real difference can be; two empty inputs give 0.
    if (a.size() != b.size())
        return -1;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

} // namespace peers
