/*
 * Supplies the audio engine with frames, either from voice data in memory through a VocPlayer or
 * from a sound file through a ReadAhead. The simpler source only forwards to its player; the other
 * picks one of the two by streaming_, which the last start sets. Neither has a lock of its own:
 * AudioEngine calls them with its mutex held.
 */
#include "voice/frame_source.h"

#include "voice/read_ahead.h"

namespace voice {

namespace {

class VocFrameSource final : public FrameSource {
public:
    void start(std::span<const std::byte> voice_data) override { player_.start(voice_data); }
    std::size_t render(std::span<std::int16_t> out) override { return player_.render(out); }
    FrameFormat format() const override { return player_.format(); }
    double exact_rate_hz() const override { return player_.exact_rate_hz(); }
    void end_loop() override { player_.end_loop(); }
    std::optional<std::uint16_t> take_marker() override { return player_.take_marker(); }
    bool in_endless_repeat() const override { return player_.in_endless_repeat(); }

private:
    VocPlayer player_;
};

// The voice data of the sound buffer or a streamed file, whichever was started last. Its
// format is taken once the file has opened, by format(), which the audio stream asks before
// each render(): the frames of that render() then have the format it was told.
class SoundSource final : public FrameSource {
public:
    explicit SoundSource(std::unique_ptr<host::SoundFileReader> reader)
        : read_ahead_(std::move(reader)) {}

    // Also serves as the stop: the engine passes an empty span, which ends a running stream as
    // well.
    void start(std::span<const std::byte> voice_data) override {
        streaming_ = false;
        failure_told_ = false;
        read_ahead_.stop();
        player_.start(voice_data);
    }
    bool start_stream(std::unique_ptr<host::ReadableFile> file) override {
        // The player lets go of the earlier voice data before the stream takes over.
        player_.start({});
        streaming_ = true;
        failure_told_ = false;
        // format() asks the reader only while this is empty, so a format left from the last file
        // would be applied to the new one.
        stream_format_.reset();
        read_ahead_.start(std::move(file));
        // Accepts every file; one that cannot be read shows up later, through take_failure().
        return true;
    }
    std::size_t render(std::span<std::int16_t> out) override {
        if (!streaming_)
            return player_.render(out);
        // Gives no frames until format() has stored a format, even if the file has opened since,
        // so the caller never gets frames of an unknown channel count.
        return stream_format_ ? read_ahead_.take(out) : 0;
    }
    FrameFormat format() const override {
        if (!streaming_)
            return player_.format();
        if (!stream_format_)
            stream_format_ = read_ahead_.format();
        // A rate of 0 stands for a format not known yet; the next call asks again.
        if (!stream_format_)
            return {0, 1};
        return {stream_format_->sample_rate_hz,
                static_cast<std::uint8_t>(stream_format_->channels)};
    }
    double exact_rate_hz() const override {
        return streaming_ ? format().sample_rate_hz : player_.exact_rate_hz();
    }
    void end_loop() override {
        if (!streaming_)
            player_.end_loop();
    }
    std::optional<std::uint16_t> take_marker() override {
        return streaming_ ? std::nullopt : player_.take_marker();
    }
    bool in_endless_repeat() const override { return !streaming_ && player_.in_endless_repeat(); }
    bool waiting() const override { return streaming_ && read_ahead_.waiting(); }
    // Reports a failed stream once per start; a failure not asked for before the next start is
    // dropped.
    bool take_failure() override {
        if (!streaming_ || failure_told_ || !read_ahead_.failed())
            return false;
        failure_told_ = true;
        return true;
    }

private:
    VocPlayer player_;
    ReadAhead read_ahead_;
    bool streaming_ = false;
    bool failure_told_ = false;
    // Mutable because the const format() fills it on first success.
    mutable std::optional<host::SoundFileFormat> stream_format_;
};

} // namespace

std::unique_ptr<FrameSource> make_voc_frame_source() {
    return std::make_unique<VocFrameSource>();
}

std::unique_ptr<FrameSource> make_sound_source(std::unique_ptr<host::SoundFileReader> reader) {
    return std::make_unique<SoundSource>(std::move(reader));
}

} // namespace voice
