// The board's MIDI input: an ALSA sequencer client named SONIKEYS with one port that pads,
// keyboards and bridges connect to, opened without blocking. It connects itself to every
// controller present or plugged in later, and turns their messages into the board's keys as
// one more key source. Without a sequencer the board simply has no MIDI.
#pragma once

#include "host/key_source.h"
#include "remote/midi_map.h"
#include "remote/midi_port.h"

#include <optional>
#include <string>

struct _snd_seq;

namespace host {

class MidiInput final : public KeySource, public remote::MidiPort {
public:
    // `setting` is SONIKEYS_MIDI: null for the auto-connect rule, "none" for no sequencer at
    // all, any other text a filter on client and port names.
    MidiInput(const char *setting, remote::MidiMap map);
    ~MidiInput() override;
    MidiInput(const MidiInput &) = delete;
    MidiInput &operator=(const MidiInput &) = delete;

    // What --status says of it.
    std::string status_text() const;

    int descriptor() const override { return fd_; }
    void take_keys(std::vector<std::uint8_t> &keys, std::size_t room) override;

    std::string unavailable_reason() const override { return reason_; }
    void set_learning(bool learning) override;
    std::optional<remote::Trigger> take_learned() override;
    void set_map(remote::MidiMap map) override { map_ = std::move(map); }

private:
    void open_sequencer();
    void connect_present_ports();
    void consider_port(int client, int port);

    _snd_seq *seq_ = nullptr;
    int port_ = -1;
    int fd_ = -1;
    std::string filter_;
    std::string reason_;
    bool no_sequencer_ = false;
    remote::MidiMap map_;
    bool learning_ = false;
    std::optional<remote::Trigger> learned_;
    bool learned_announced_ = false;
    int connected_ = 0;
};

} // namespace host
