// voctool encode: any sound file libsndfile reads written as a voice file in one of the codecs
// the card plays, streamed: memory stays the same whatever the file's length.
#include "commands.h"

#include "audio_files/output_file.h"
#include "audio_files/sound_file_reader.h"
#include "audio_files/voc_file_decoder.h"
#include "audio_files/voc_listing.h"
#include "audio_files/voc_stream_writer.h"
#include "voice/channel_map.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace voctool {

namespace {

struct CodecName {
    std::string_view name;
    voice::VocCodec codec;
};

// The names must match those listed in Usage, which is written out by hand.
constexpr std::array CodecNames = {
    CodecName{"u8",     voice::VocCodec::Unsigned8},
    CodecName{"s16",    voice::VocCodec::Signed16 },
    CodecName{"adpcm4", voice::VocCodec::Adpcm4   },
    CodecName{"adpcm3", voice::VocCodec::Adpcm3   },
    CodecName{"adpcm2", voice::VocCodec::Adpcm2   },
};

// Compares exactly, so "U8" is not found.
std::optional<voice::VocCodec> codec_named(std::string_view name) {
    for (const CodecName &entry : CodecNames)
        if (entry.name == name)
            return entry.codec;
    return std::nullopt;
}

constexpr std::string_view Usage = "usage: voctool encode IN OUT.voc "
                                   "[--codec u8|s16|adpcm4|adpcm3|adpcm2] [--time-constant]";

// Frames read at a time: large enough that libsndfile's calls cost nothing beside encoding.
constexpr std::size_t PieceFrames = 16384;

// Without options a file is written as 8-bit unsigned, and time-constant blocks are not asked for.
struct Options {
    std::vector<std::string_view> paths;
    voice::VocCodec codec = voice::VocCodec::Unsigned8;
    bool time_constant_blocks = false;
};

// nullopt after a usage error, which it has reported.
std::optional<Options> parse_options(Arguments arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        std::optional<std::string_view> codec_text;
        if (argument == "--codec") {
            // "--codec" as the last argument has no value to take.
            if (i + 1 == arguments.size()) {
                fail(BadUsage, Usage);
                return std::nullopt;
            }
            // Moves i on so that the value is not read again as a path. A repeated option replaces
            // the earlier choice.
            codec_text = arguments[++i];
        } else if (argument.substr(0, 8) == "--codec=") {
            // An empty value after the equals sign matches no codec and is refused below as
            // unknown.
            codec_text = argument.substr(8);
        } else if (argument == "--time-constant") {
            options.time_constant_blocks = true;
            continue;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here: it is one character long and is kept as a path, for a
            // standard stream.
            fail(BadUsage, "unknown option '" + shown(argument) + "'\n" + std::string(Usage));
            return std::nullopt;
        } else {
            options.paths.push_back(argument);
            continue;
        }
        // Only the two codec forms get this far, the other branches having continued or returned,
        // so codec_text holds a value.
        const auto named = codec_named(*codec_text);
        if (!named) {
            fail(BadUsage, "unknown codec '" + shown(*codec_text) + "'\n" + std::string(Usage));
            return std::nullopt;
        }
        options.codec = *named;
    }
    if (options.paths.size() != 2) {
        fail(BadUsage, Usage);
        return std::nullopt;
    }
    return options;
}

// What the file written holds beside what the board plays of it: the first bytes a load
// reads, kept as they are written.
class WrittenFile {
public:
    // Keeps a reference, so the OutputFile must outlive this object.
    explicit WrittenFile(voice::OutputFile &out) : out_(out) {}
    bool write(std::span<const std::byte> bytes) {
        // Takes what still fits under the load limit. With 10 bytes of room and 100 arriving, 10
        // are kept, and 0 from then on. The inner min keeps the unsigned subtraction from going
        // below 0.
        const std::size_t keep = std::min(
            bytes.size(), voice::BoardLoadBytes - std::min(start_.size(), voice::BoardLoadBytes));
        start_.insert(start_.end(), bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        // Counts the bytes before the write is known to succeed; the total is read only after the
        // commit.
        total_ += bytes.size();
        return out_.write(bytes);
    }
    std::uint64_t bytes() const { return total_; }
    // Works out the playing time from the kept bytes alone, as they are what the board loads.
    double board_seconds() const { return voice::seconds_played(voice::board_voice_data(start_)); }

private:
    voice::OutputFile &out_;
    std::vector<std::byte> start_;
    std::uint64_t total_ = 0;
};

void warn_about(const voice::VocSoundWritten &written, std::uint32_t rate_hz, bool old_blocks) {
    if (written.downmixed)
        warn("the card plays ADPCM in mono only: the two channels were mixed into one");
    // Differences under half a hertz are passed over: 8000.4 for 8000 gives no warning, 10989.01
    // for 11025 does.
    if (std::fabs(written.rate_hz - rate_hz) >= 0.5) {
        char note[200];
        std::snprintf(note, sizeof note,
                      "%u Hz is written as %.2f Hz, the nearest rate a time constant gives%s",
                      rate_hz, written.rate_hz,
                      old_blocks ? " (without --time-constant the rate is kept)" : "");
        warn(note);
    }
}

} // namespace

int run_encode(Arguments arguments) {
    const std::optional<Options> options = parse_options(arguments);
    if (!options)
        return BadUsage;
    const std::string in_path(options->paths[0]);
    const std::string out_path(options->paths[1]);
    const std::string name = shown(in_path);

    // Opened before the input is read, so an output that cannot be made is reported before any
    // encoding. The returns on failure below leave without calling commit.
    voice::OutputFile out;
    if (const voice::OutputError error = out.open(out_path, in_path);
        error != voice::OutputError::None)
        return refuse_output(error, out_path, in_path, out.failure());
    voice::SoundFileReader::OpenError why;
    const std::unique_ptr<voice::SoundFileReader> reader =
        voice::SoundFileReader::open(in_path, why);
    // open tells a file that could not be read from one that was read but is no known sound file;
    // the two get different messages.
    if (!reader && why.unreadable)
        return fail(BadFile, "cannot read " + name + " (" + why.text + ")");
    if (!reader)
        return fail(BadFile, name + ": not a sound file that can be read (" + why.text + ")");
    const voice::SoundFileInfo &info = reader->info();
    // The card plays one or two channels: more are mixed into one, where all are heard.
    const auto channels = static_cast<std::uint8_t>(info.channels > 2 ? 1 : info.channels);
    if (info.channels > 2)
        warn(name + ": the " + std::to_string(info.channels) + " channels were mixed into one");

    WrittenFile file(out);
    // The writer hands its blocks to file through this callback, which captures file by reference,
    // so file must be declared first and live longer.
    voice::VocSoundWriter writer(
        [&](std::span<const std::byte> bytes) { return file.write(bytes); },
        voice::StreamBlockDataBytes);
    // begin has to come before the file header is written, because its result decides which
    // version the header carries. The header in turn must go out before the first push, to stand
    // at the front of the file.
    const voice::VocSoundWritten written =
        writer.begin({options->codec, info.rate_hz, channels, options->time_constant_blocks});
    if (written.error != voice::VocWriteError::None)
        return fail(BadFile, name + ": " + std::string(voice::voc_write_error_text(written.error)) +
                                 " (" + std::to_string(info.rate_hz) + " Hz)");
    warn_about(written, info.rate_hz, options->time_constant_blocks);

    bool ok = file.write(voice::voc_file_header(written.needs_version_120 ? voice::VocVersion120
                                                                          : voice::VocVersion110));
    // Holds whole frames: six channels need 16384 * 6 = 98304 samples. The buffer for mixing stays
    // empty when there is nothing to mix.
    std::vector<std::int16_t> samples(PieceFrames * info.channels);
    std::vector<std::int16_t> mixed(info.channels > 2 ? PieceFrames : 0);
    std::uint64_t frames = 0;
    while (ok) {
        // Counts frames, not samples. The last piece is usually short, so the span covers only got
        // * channels values: 1000 stereo frames are 2000 samples, and what an earlier read left
        // behind them is not encoded.
        const std::size_t got = reader->read(samples);
        if (got == 0)
            break;
        frames += got;
        const std::span<const std::int16_t> read(samples.data(), got * info.channels);
        if (info.channels > 2) {
            voice::map_channels(read, info.channels, mixed, 1);
            // The mix has one sample per frame, hence got and not got * channels.
            ok = writer.push(std::span(mixed).first(got));
        } else {
            ok = writer.push(read);
        }
    }
    // A read of 0 frames ends the loop both at the end of the input and on an error, so the two
    // are told apart here, before the commit.
    if (reader->failed())
        return fail(BadFile, name + ": reading failed after " + std::to_string(frames) +
                                 " frames (" + reader->error_text() + "); nothing written");
    const std::byte terminator[1] = {std::byte{0}};
    // The order matters: end() completes the sound, and only then may the zero byte that closes a
    // voice file follow. After a failure the remaining steps are skipped.
    ok = ok && writer.end() && file.write(terminator);
    // The commit comes last, so the output is put in place only once each write has succeeded.
    if (!ok || !out.commit())
        return refuse_output(voice::OutputError::Create, out_path, in_path, out.failure());
    // The file is complete and valid even so; this is a warning, and the exit code stays Success.
    if (file.bytes() > voice::BoardLoadBytes) {
        char note[240];
        std::snprintf(note, sizeof note,
                      "%s: %llu bytes, longer than the board plays: it loads only the first "
                      "%zu bytes, %.3f s of the %.3f s written",
                      out_path == "-" ? "standard output" : shown(out_path).c_str(),
                      static_cast<unsigned long long>(file.bytes()), voice::BoardLoadBytes,
                      file.board_seconds(), static_cast<double>(frames) / info.rate_hz);
        warn(note);
    }
    return Success;
}

} // namespace voctool
