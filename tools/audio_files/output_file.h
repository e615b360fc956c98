// A file the tools write without ever losing what was there: the bytes go to a temporary file
// made afresh beside the output (never through a link), which takes the output's name only
// once it is whole. "-" is standard output, written as it comes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voice {

enum class OutputError : std::uint8_t {
    None,
    SameAsInput, // the output names the file being read
    Terminal,    // standard output is a terminal, which sound bytes would garble
    Create,      // no temporary file could be made beside it
};

class OutputFile {
public:
    OutputFile() = default;
    // An output never committed leaves no temporary behind and the old file as it was.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // input_path is the file read ("-" for standard input), which the output must not be.
    OutputError open(const std::string &path, const std::string &input_path);
    bool to_standard_output() const { return path_ == "-"; }
    // Whether rewrite_start() can go back to the first byte (not on a pipe).
    bool seekable() const { return seekable_; }

    // False once any write failed.
    bool write(std::span<const std::byte> bytes);
    bool rewrite_start(std::span<const std::byte> bytes);
    // Flushes and gives the temporary the output's name; false when anything failed, and
    // then nothing of it is left.
    bool commit();
    void discard();
    // Why the output could not be made or written, as the system said it; empty when it could.
    const std::string &failure() const { return failure_; }

private:
    bool flush();
    bool failed_with(int error_number);

    int fd_ = -1;
    std::string path_;
    std::string temporary_;
    bool seekable_ = false;
    bool ok_ = true;
    std::vector<std::byte> pending_;
    std::string failure_;
};

// Whether two names reach the same file (device and inode, links followed); "-" is standard
// input for input and standard output for output. False where either does not exist.
bool same_file(const std::string &input_path, const std::string &output_path);

} // namespace voice
