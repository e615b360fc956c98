// Runs voctool and sox on files in a directory of the test's own and reads back what they
// wrote, for the comparison tests.
#pragma once

#include "audio_files/wav_file.h"
#include "read_file.h"
#include "voc_builder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sox {

// Owns one directory for its lifetime: created by the constructor, removed with everything in it
// by the destructor. Paths it hands out are of no use after that.
class WorkDirectory {
public:
    WorkDirectory() {
        std::random_device entropy;
        // Two random draws go into the name to keep test processes running at the same time apart,
        // because create_directories accepts a directory that already exists.
        path_ = std::filesystem::temp_directory_path() /
                ("voc_sox_" + std::to_string(entropy()) + std::to_string(entropy()));
        std::filesystem::create_directories(path_);
    }
    ~WorkDirectory() {
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would share the path, and whichever object died first would delete the files of the
    // other.
    WorkDirectory(const WorkDirectory &) = delete;
    WorkDirectory &operator=(const WorkDirectory &) = delete;

    std::string path(const std::string &name) const { return (path_ / name).string(); }
    std::string write(const std::string &name, const testing_support::Bytes &bytes) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

private:
    std::filesystem::path path_;
};

// Keeps spaces and shell characters literal. The text must not contain a single quote, which would
// end the quoting early.
inline std::string quoted(const std::string &text) {
    return "'" + text + "'";
}

inline int run(const std::string &command) {
    return std::system(command.c_str());
}

inline bool sox_on_path() {
    return run("command -v sox >/dev/null 2>&1") == 0;
}

// A file that cannot be read gives the same empty string as an empty file.
inline std::string read_bytes(const std::string &path) {
    return support::read_file(path).value_or("");
}

// The samples count only when ok is true; a failed run leaves them empty.
struct Decoded {
    bool ok = false;
    std::vector<int> samples;
    voice::PcmAudio audio; // voctool only
};

// The redirect is appended unquoted, so it is shell syntax and a caller can send the messages to a
// file instead. Success needs both a zero exit status and a WAV file that parses.
inline Decoded voctool_decode(const std::string &voc, const std::string &wav,
                              const std::string &redirect = "2>/dev/null") {
    Decoded result;
    if (run(std::string(VOCTOOL_PATH) + " decode " + quoted(voc) + " " + quoted(wav) + " " +
            redirect) != 0)
        return result;
    const std::string chars = read_bytes(wav);
    const voice::WavReadResult read = voice::parse_wav(
        std::span(reinterpret_cast<const std::byte *>(chars.data()), chars.size()));
    if (read.error != voice::WavError::None)
        return result;
    result.ok = true;
    result.audio = read.audio;
    result.samples.assign(read.audio.samples.begin(), read.audio.samples.end());
    return result;
}

// sox's signed 16-bit output, interleaved.
inline Decoded sox_decode_s16(const std::string &voc, const std::string &raw) {
    Decoded result;
    if (run("sox -V1 " + quoted(voc) + " -t raw -e signed-integer -b 16 -L " + quoted(raw)) != 0)
        return result;
    const std::string chars = read_bytes(raw);
    // Builds each sample from its low byte, then its high byte: 00 80 gives 0x8000, which the
    // 16-bit cast turns into -32768. The unsigned casts stop a low byte such as FF from being
    // sign-extended over the high one. A lone last byte is dropped.
    for (std::size_t i = 0; i + 1 < chars.size(); i += 2)
        result.samples.push_back(static_cast<std::int16_t>(
            static_cast<unsigned char>(chars[i]) | static_cast<unsigned char>(chars[i + 1]) << 8));
    result.ok = true;
    return result;
}

// sox's unsigned 8-bit output: for Creative ADPCM the decoder's own 8-bit values.
inline Decoded sox_decode_u8(const std::string &voc, const std::string &raw) {
    Decoded result;
    if (run("sox -V1 " + quoted(voc) + " -t u8 " + quoted(raw)) != 0)
        return result;
    // Through unsigned char the values run from 0 to 255; a plain char may be signed and would
    // turn 0x80 into -128 instead of 128.
    for (char c : read_bytes(raw))
        result.samples.push_back(static_cast<unsigned char>(c));
    result.ok = true;
    return result;
}

} // namespace sox
