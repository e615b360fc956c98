// Plays the block stream of Creative Voice File data: walks the blocks of a buffer (or of data
// read in pieces), decodes every codec to 16-bit frames and follows silences, markers and
// repeats. Streaming: an endless repeat costs no memory. Where the data is cut off inside a
// block, the sound fades out over its last few milliseconds. Knows nothing of files or devices.
#pragma once

#include "voice/voc_blocks.h"
#include "voice/voc_codecs.h"
#include "voice/voice_bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace voice {

struct FrameFormat {
    std::uint32_t sample_rate_hz = 0;
    std::uint8_t channels = 1;
    bool operator==(const FrameFormat &) const = default;
};

// Why output ended.
enum class VocEnd : std::uint8_t {
    Playing,     // not ended yet
    Terminator,  // a type 0 block
    EndOfData,   // the data ran out between blocks
    Truncated,   // a block ran past the end of the data; what was there played, fading out
    Corrupt,     // fields that do not fit their block, or a continuation with nothing before it
    Unsupported, // a codec, channel count or rate that cannot be played
};

// How long the sound fades out before the place where the data is cut off.
constexpr double VocCutFadeSeconds = 0.005;

// Not thread-safe: one thread at a time. The audio engine calls it under its mutex only:
// render() and take_marker() from the audio thread; start(), end_loop() and
// in_endless_repeat() from the key loop's.
class VocPlayer {
public:
    // The voice data: the bytes after the 26-byte file header, up to the last byte read from
    // the file. The player keeps a view and never reads outside it.
    void start(std::span<const std::byte> voice_data);
    // The same data read in pieces as it plays; the source must outlive the play. Everything
    // it gives is played exactly as the same bytes in a buffer would be.
    void start(VoiceBytes &voice_data);
    // Fills out with up to out.size() / format().channels interleaved frames, never crossing
    // a change of format. Returns the number of frames written; 0 once the output has ended.
    std::size_t render(std::span<std::int16_t> out);
    // Format of the frames the next render() call produces.
    FrameFormat format() const;
    // Their rate as the block gives it, before format() rounds it to the hertz: a type 1
    // block's 1,000,000 / (256 - time constant) is rarely a whole number.
    double exact_rate_hz() const { return format_rate_hz_; }
    bool finished() const;
    // Driver function 12: the pass under way finishes, then play goes on after the repeat.
    void end_loop();
    // The value of the marker block passed since the last call, if any.
    std::optional<std::uint16_t> take_marker();
    // Inside a repeat that only end_loop() or a stop can leave.
    bool in_endless_repeat() const {
        return !finished_ && loop_.active && loop_.endless && !loop_.break_requested;
    }

    VocEnd end_reason() const { return end_reason_; }
    // Offset in the voice data of the block at which output ended.
    std::size_t end_offset() const { return end_offset_; }
    // For decoding a file to its end: every endless repeat plays once, as if end_loop() came
    // the moment it began. Kept across start().
    void play_endless_repeats_once(bool enabled) { endless_once_ = enabled; }

private:
    enum class Segment : std::uint8_t { None, Sound, Silence };
    struct Loop {
        bool active = false;
        bool endless = false;
        bool break_requested = false;
        std::uint16_t jumps_left = 0;
        std::size_t body_offset = 0;
        std::uint64_t frames_in_pass = 0;
    };
    struct PendingExtended {
        bool valid = false;
        double rate_hz = 0;
        std::uint8_t channels = 1;
        std::uint8_t pack = 0;
    };

    void advance();
    bool segment_ready();
    void step_block();
    void start_play(std::span<const std::byte> buffer, VoiceBytes *source, std::size_t size);
    std::span<const std::byte> bytes_at(std::size_t offset, std::size_t count);
    std::optional<VocBlock> block_at(std::size_t offset);
    void begin_sound(std::optional<VocCodec> codec, std::uint8_t channels, double rate_hz,
                     std::size_t field_bytes, const VocBlock &block);
    void continue_sound(const VocBlock &block);
    void begin_silence(std::uint16_t periods, std::uint8_t time_constant);
    void plan_fade(const VocBlock &block);
    void fade_towards_cut(std::span<std::int16_t> samples, std::size_t frames);
    void repeat_end();
    void end(VocEnd reason, std::size_t offset);

    std::span<const std::byte> data_; // when the data is a buffer
    VoiceBytes *source_ = nullptr;    // when it is read in pieces
    std::size_t data_size_ = 0;
    std::size_t next_block_ = 0;
    std::size_t block_offset_ = 0; // of the block being handled
    bool data_cut_ = false;        // a block ran past the end: the data ends after it
    std::size_t cut_offset_ = 0;
    // Frames left until output stops where the data is cut off; 0 when no cut lies ahead of
    // the sound under way. The last fade_frames_ of them fade out.
    std::uint64_t frames_to_cut_ = 0;
    std::uint64_t fade_frames_ = 1;

    Segment segment_ = Segment::None;
    std::size_t sound_at_ = 0; // the sound bytes not yet decoded
    std::size_t sound_left_ = 0;
    std::uint64_t silence_frames_ = 0;
    FrameFormat format_{};
    double format_rate_hz_ = 0;

    bool sound_valid_ = false; // a sound block set the parameters a continuation goes on with
    double sound_rate_hz_ = 0;
    FrameFormat sound_format_{};
    SampleDecoder decoder_;
    PendingExtended pending_extended_;
    Loop loop_;

    std::optional<std::uint16_t> marker_;
    bool finished_ = true;
    VocEnd end_reason_ = VocEnd::EndOfData;
    std::size_t end_offset_ = 0;
    bool endless_once_ = false;
};

} // namespace voice
