/*
 * Puts a VocPlayer behind the FrameSource interface by forwarding every call to it, so what
 * callers see is the player's own state. The factory is the one way in, since the class itself is
 * local. Each source owns a separate player.
 */
#include "voice/frame_source.h"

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

} // namespace

std::unique_ptr<FrameSource> make_voc_frame_source() {
    return std::make_unique<VocFrameSource>();
}

} // namespace voice
