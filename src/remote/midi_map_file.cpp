/*
 * Loads the binding file into a MidiMap and saves a single new binding into it. Both go through
 * the host's file system and leave the text to parse_midi_map and set_binding_in_map. When a file
 * cannot be read the map is empty, so the defaults play.
 */
#include "remote/midi_map_file.h"

#include "host/file_system.h"
#include "remote/key_names.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace remote {

MidiMap load_midi_map(base::System &sys) {
    // Read, not updated: a map the user made read-only is still the map.
    host::FileError error = host::FileError::None;
    const std::unique_ptr<host::ReadableFile> file = sys.files.open(MidiMapFileName, error);
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    if (file == nullptr || error != host::FileError::None || file->size() < 0 ||
        static_cast<std::size_t>(file->size()) > MaxMidiMapBytes)
        return {};
    std::string bytes(static_cast<std::size_t>(file->size()), '\0');
    std::size_t got = 0;
    // A read may give less than was asked for, so it goes on until the buffer is full, a read
    // gives nothing or an error comes up.
    while (got < bytes.size() && error == host::FileError::None) {
        const std::size_t part = file->read(
            std::as_writable_bytes(std::span(bytes.data() + got, bytes.size() - got)), error);
        if (part == 0)
            break;
        got += part;
    }
    file->close();
    if (error != host::FileError::None)
        return {};
    // Cuts off the zero bytes left over if the file gave less than its stated size.
    bytes.resize(got);
    return parse_midi_map(bytes).map;
}

bool save_midi_binding(base::System &sys, const Trigger &trigger, std::string_view key_name,
                       MidiMap &map) {
    std::optional<MidiMap> saved;
    const host::FileError error = sys.files.update_file(
        MidiMapFileName, MaxMidiMapBytes, [&](const std::optional<std::string> &current) {
            std::string text = set_binding_in_map(current.value_or(""), trigger, key_name);
            // Parsed from the whole new text, so edits made to the file since it was loaded come
            // into the running map too. It must happen before the text is moved away.
            saved = parse_midi_map(text).map;
            return std::optional<std::string>(std::move(text));
        });
    if (error == host::FileError::None && saved) {
        map = std::move(*saved);
        return true;
    }
    // The save failed: the binding still goes into the map in memory, and false tells the caller
    // that the file does not hold it.
    const auto codes = key_codes_for_name(key_name);
    auto same = std::find_if(map.bindings.begin(), map.bindings.end(),
                             [&](const MidiBinding &b) { return b.trigger == trigger; });
    MidiBinding binding{trigger, std::string(key_name),
                        codes.value_or(std::vector<std::uint8_t>{})};
    if (same != map.bindings.end())
        *same = std::move(binding);
    else
        map.bindings.push_back(std::move(binding));
    return false;
}

} // namespace remote
