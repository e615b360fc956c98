// A PipeWire client of the bench: it hears what a sink plays by capturing the sink's monitor,
// stamping every frame with the graph cycle the sink took it in, and it can play a stream of
// its own at a fixed quantum, as another program on the desktop would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bench {

class SinkProbe {
public:
    // Connects to the server that this process's XDG_RUNTIME_DIR names; nothing runs yet.
    explicit SinkProbe(std::string sink_name);
    ~SinkProbe();
    SinkProbe(const SinkProbe &) = delete;
    SinkProbe &operator=(const SinkProbe &) = delete;

    // False when the server cannot be reached.
    bool connected() const;

    // Listening keeps a passive capture on the monitor: it does not keep the sink awake, and
    // asks for the largest quantum so that it never sets the graph's pace.
    void listen(bool on);
    // Another client playing silence at a quantum of 1024 frames, PipeWire's default.
    void play_busy(bool on);
    // Writes one loud frame at the start of the busy stream's next cycle and returns that
    // cycle's time: what the capture reports for it is the probe's own error.
    std::optional<std::int64_t> click();

    // The sink's time (CLOCK_MONOTONIC ns) of the first loud frame at or after t0_ns.
    std::optional<std::int64_t> first_loud(std::int64_t t0_ns) const;
    // The newest frame heard, or nullopt before any.
    std::optional<std::int64_t> last_heard() const;
    // Time below the loud level between two sink times, counting only stretches of at least
    // a few frames (a square wave's edge is no loss), in milliseconds.
    double quiet_ms(std::int64_t from_ns, std::int64_t to_ns) const;
    // The sink's time of the last loud frame, or nullopt when none was heard.
    std::optional<std::int64_t> last_loud() const;
    void forget();
    // Frames in the newest cycle heard: the graph's quantum.
    std::size_t quantum_frames() const;

    static constexpr std::uint32_t RateHz = 48000;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace bench
