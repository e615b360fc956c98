// The stream reader (libsndfile through the board's own file handles) over arbitrary files:
// it must refuse or decode them without reading outside them, give a format the board can
// play, never more frames than asked, and come to an end.
#include "fuzz_input.h"
#include "host/file_system.h"
#include "host/linux/sndfile_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using fuzz_input::check;

namespace {

// The input as a file of the board's: reads and seeks within its bytes only.
class MemoryFile final : public host::ReadableFile {
public:
    explicit MemoryFile(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t read(std::span<std::byte> out, host::FileError &error) override {
        error = host::FileError::None;
        const std::size_t n = std::min(out.size(), bytes_.size() - std::min(at_, bytes_.size()));
        if (n > 0)
            std::memcpy(out.data(), bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    bool seek(std::int64_t offset_bytes) override {
        if (offset_bytes < 0)
            return false;
        at_ = static_cast<std::size_t>(offset_bytes);
        return true;
    }
    host::FileError close() override { return host::FileError::None; }

private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
};

// More than any seed holds; a file claiming more is read this far only.
constexpr std::size_t MostFrames = 1 << 20;

} // namespace

// libsndfile 1.2.0 keeps the vorbis_info of an Ogg Vorbis stream whose end is cut off when it
// closes it (about 6 KB a file): its leak, not the reader's.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz_input::ExactCopy copy(data, size);
    static const std::unique_ptr<host::SoundFileReader> reader = host::make_sndfile_reader();
    std::unique_ptr<host::SoundFile> sound =
        reader->open(std::make_unique<MemoryFile>(copy.bytes()));
    if (sound == nullptr)
        return 0;
    const host::SoundFileFormat format = sound->format();
    check(format.channels >= 1 && format.channels <= 255);
    check(format.sample_rate_hz >= 1);
    // Reads of a few frames and of many, as the read-ahead makes them.
    std::vector<std::int16_t> out(4096 * format.channels);
    std::size_t frames = 0;
    for (std::size_t ask = 1; frames < MostFrames; ask = std::min<std::size_t>(ask * 2, 4096)) {
        const std::size_t got = sound->read(std::span(out).first(ask * format.channels));
        check(got <= ask);
        frames += got;
        if (got < ask)
            break;
    }
    (void)sound->faulted();
    return 0;
}
