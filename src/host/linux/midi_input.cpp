/*
 * Opens an ALSA sequencer client, subscribes its port to the source ports that the connection rule
 * accepts, and turns arriving events into key bytes. The constructor does the opening and a first
 * scan of the ports; later ones come in as port-start events that take_keys reads from the same
 * queue as the notes. While learning is on, messages make no mapped keys: the first usable one is
 * stored as a trigger and announced by a key, and take_learned then fetches it. When opening fails
 * or is turned off, seq_ stays null, the descriptor stays -1 and reason_ says why.
 */
#include "host/linux/midi_input.h"

#include "host/linux/midi_event.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace host {

namespace {

// alsa-lib reports a missing /dev/snd/seq on stderr, which is the full-screen terminal.
void ignore_alsa_error(const char *, int, const char *, int, const char *, ...) {}

// Keys one pass hands over at most: a flood then costs the terminal's keys a few dozen keys of
// waiting, not a full queue's.
constexpr std::size_t MaxKeysPerPass = 32;

// READ lets a port be read and SUBS_READ lets others subscribe to it; a subscription from it needs
// both.
constexpr unsigned ReadableCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

} // namespace

MidiInput::MidiInput(const char *setting, remote::MidiMap map) : map_(std::move(map)) {
    // An empty setting is not "none": it leaves the filter empty, just as null does.
    if (setting != nullptr && std::string_view(setting) == "none") {
        reason_ = "SONIKEYS_MIDI is none";
        return;
    }
    if (setting != nullptr)
        filter_ = setting;
    open_sequencer();
}

MidiInput::~MidiInput() {
    if (seq_ != nullptr)
        snd_seq_close(seq_);
}

void MidiInput::open_sequencer() {
    // Set before the open, since a failing open is what would print the message.
    snd_lib_error_set_handler(ignore_alsa_error);
    // With SND_SEQ_NONBLOCK an empty queue makes snd_seq_event_input return an error instead of
    // waiting, and that ends the loop in take_keys.
    const int opened = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (opened < 0) {
        seq_ = nullptr;
        reason_ = std::string("no ALSA sequencer (/dev/snd/seq: ") + std::strerror(-opened) + ")";
        no_sequencer_ = true;
        return;
    }
    snd_seq_set_client_name(seq_, "SONIKEYS");
    port_ = snd_seq_create_simple_port(
        seq_, "SONIKEYS", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    pollfd fd{};
    if (port_ < 0 || snd_seq_poll_descriptors_count(seq_, POLLIN) < 1 ||
        snd_seq_poll_descriptors(seq_, &fd, 1, POLLIN) != 1) {
        reason_ = "the ALSA sequencer gave no port";
        snd_seq_close(seq_);
        seq_ = nullptr;
        return;
    }
    fd_ = fd.fd;
    // Port starts and exits of the whole system: a pad plugged in later is connected then.
    snd_seq_connect_from(seq_, port_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    // Scanned only after subscribing to the announcements, so a port that starts during the scan
    // is still reported.
    connect_present_ports();
}

void MidiInput::connect_present_ports() {
    snd_seq_client_info_t *client = nullptr;
    snd_seq_port_info_t *port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The query returns the next id above the one set, so -1 starts at client 0; the port query
    // below works the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0)
            consider_port(id, snd_seq_port_info_get_port(port));
    }
}

void MidiInput::consider_port(int client_id, int port_id) {
    snd_seq_client_info_t *client = nullptr;
    snd_seq_port_info_t *port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // A port may vanish between its announcement and this call; it is then passed over.
    if (snd_seq_get_any_client_info(seq_, client_id, client) < 0 ||
        snd_seq_get_any_port_info(seq_, client_id, port_id, port) < 0)
        return;
    const unsigned caps = snd_seq_port_info_get_capability(port);
    remote::PortFacts facts;
    facts.client_name = snd_seq_client_info_get_name(client);
    facts.port_name = snd_seq_port_info_get_name(port);
    // Both bits must be set: a port with READ alone does not count as readable.
    facts.readable = (caps & ReadableCaps) == ReadableCaps;
    facts.no_export = (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0;
    facts.kernel_client = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT;
    facts.has_card = snd_seq_client_info_get_card(client) >= 0;
    facts.ours = client_id == snd_seq_client_id(seq_);
    if (remote::connects_to_port(facts, filter_) &&
        snd_seq_connect_from(seq_, port_, client_id, port_id) >= 0)
        ++connected_;
}

void MidiInput::take_keys(std::vector<std::uint8_t> &keys, std::size_t room) {
    if (seq_ == nullptr)
        return;
    std::vector<std::uint8_t> played;
    // Drained to the end: events alsa-lib has already read from the kernel would not make the
    // descriptor readable again. The kernel's input pool bounds what one pass can find.
    for (;;) {
        snd_seq_event_t *event = nullptr;
        const int got = snd_seq_event_input(seq_, &event);
        // -ENOSPC: the input overran and events were dropped; the board reads on.
        if (got == -ENOSPC)
            continue;
        if (got < 0 || event == nullptr)
            break;
        if (event->type == SND_SEQ_EVENT_PORT_START) {
            consider_port(event->data.addr.client, event->data.addr.port);
            continue;
        }
        const remote::MidiMessage message = midi_message_of(*event);
        if (learning_) {
            const auto trigger = remote::trigger_of(message);
            // The announcement is two bytes, 0 and the scan code, and must go out whole. With room
            // for only one, this trigger is let go and a later message can be learned instead.
            if (trigger && !learned_announced_ && room >= 2) {
                learned_ = trigger;
                learned_announced_ = true;
                keys.push_back(0);
                keys.push_back(remote::ScanMidiLearned);
                room -= 2;
            }
            continue;
        }
        const std::vector<std::uint8_t> codes = remote::keys_for_message(message, map_);
        played.insert(played.end(), codes.begin(), codes.end());
    }
    // With room 100 the limit is 32, with room 10 it is 10.
    remote::keep_last_keys(played, std::min(room, MaxKeysPerPass));
    keys.insert(keys.end(), played.begin(), played.end());
}

// Clearing both fields rearms the announcement, so each call forgets an earlier trigger. The flag
// is separate from learned_ because take_learned empties that while learning may still be on.
void MidiInput::set_learning(bool learning) {
    learning_ = learning;
    learned_.reset();
    learned_announced_ = false;
}

// Hands the trigger over once; a second call returns nothing until another is learned.
std::optional<remote::Trigger> MidiInput::take_learned() {
    return std::exchange(learned_, std::nullopt);
}

std::string MidiInput::status_text() const {
    // Tested first because a failed open sets reason_ too, and only that case gets the advice on
    // the module and group.
    if (no_sequencer_)
        return "off: " + reason_ + "; load the snd-seq module and join the group audio";
    if (!reason_.empty())
        return "off: " + reason_;
    return filter_.empty() ? "on" : "on, ports named \"" + filter_ + "\"";
}

} // namespace host
