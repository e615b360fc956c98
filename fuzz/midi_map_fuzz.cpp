// A SONIKEYS.MAP of any bytes: a binding written into it is there when it is read back, and
// every other binding is kept.
#include "fuzz_input.h"
#include "remote/midi_map.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the binding written.
    const remote::Trigger trigger{static_cast<remote::TriggerKind>(data[0] % 3), data[0] & 0x7F};
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    const remote::ParsedMap before = remote::parse_midi_map(text);
    const std::string written = remote::set_binding_in_map(text, trigger, "k");
    const remote::ParsedMap after = remote::parse_midi_map(written);
    fuzz_input::check(after.map.channel == before.map.channel);
    bool found = false;
    for (const remote::MidiBinding &binding : after.map.bindings)
        if (binding.trigger == trigger)
            found = binding.key_name == "k";
    fuzz_input::check(found);
    for (const remote::MidiBinding &old : before.map.bindings) {
        if (old.trigger == trigger)
            continue;
        bool kept = false;
        for (const remote::MidiBinding &binding : after.map.bindings)
            kept = kept || (binding.trigger == old.trigger && binding.key_name == old.key_name);
        fuzz_input::check(kept);
    }
    return 0;
}
