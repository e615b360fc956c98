// The terminal key decoder over any stream of inputs as ncurses hands them over: characters,
// key codes and the ends of bursts. Whatever arrives, each burst must give whole DOS keys, so
// that an extended key's 0 is never left waiting for a scan code that belongs to the next key.
//
// Input: 0xFF ends a burst; 0xFE k is key code k of the known codes; 0xFD lo hi is the
// character lo + 256 hi; the first byte picks UTF-8 (bit 0) and the shifted-F-key style
// (bit 1); any other byte is that character.
#include "host/linux/key_table.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

namespace {

std::vector<int> known_codes(const host::KeyTranslator &translator) {
    std::vector<int> codes;
    const auto &bindings = translator.bindings();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        if (bindings[i].curses_code != 0)
            codes.push_back(bindings[i].curses_code);
        if (!bindings[i].sequence.empty())
            codes.push_back(translator.own_code(i));
    }
    codes.push_back(0x3FFF); // a code no binding has
    return codes;
}

const host::KeyTranslator &translator_for(std::uint8_t flags) {
    static const std::array<host::KeyTranslator, 4> translators = {
        host::KeyTranslator(host::key_bindings(host::ShiftedFunctionKeys::Xterm), 0x4000, false),
        host::KeyTranslator(host::key_bindings(host::ShiftedFunctionKeys::Xterm), 0x4000, true),
        host::KeyTranslator(host::key_bindings(host::ShiftedFunctionKeys::AsF11), 0x4000, false),
        host::KeyTranslator(host::key_bindings(host::ShiftedFunctionKeys::AsF11), 0x4000, true),
    };
    return translators[flags & 3];
}

bool whole_keys(const std::deque<std::uint8_t> &out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
        if (out[i] == 0 && ++i == out.size())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const host::KeyTranslator &translator = translator_for(data[0]);
    static std::array<std::vector<int>, 4> codes_of;
    std::vector<int> &codes = codes_of[data[0] & 3];
    if (codes.empty())
        codes = known_codes(translator);

    std::size_t at = 1;
    bool burst_over = false;
    const std::function<host::TermInput()> next = [&] {
        if (burst_over || at >= size)
            return host::TermInput::none();
        const std::uint8_t byte = data[at++];
        if (byte == 0xFF) {
            burst_over = true;
            return host::TermInput::none();
        }
        if (byte == 0xFE && at < size)
            return host::TermInput::key_code(codes[data[at++] % codes.size()]);
        if (byte == 0xFD && at + 1 < size) {
            const int value = data[at] | (data[at + 1] << 8);
            at += 2;
            return host::TermInput::character(value);
        }
        return host::TermInput::character(byte);
    };

    std::deque<std::uint8_t> out;
    while (at < size) {
        burst_over = false;
        const std::size_t before = out.size();
        for (host::TermInput input = next(); input.kind != host::TermInput::Kind::None;
             input = next())
            translator.translate(input, next, out);
        if (!whole_keys(out, before))
            std::abort();
        // A burst ends where ncurses has nothing more; the bytes after the marker start anew.
        while (!burst_over && at < size)
            (void)next();
    }
    return 0;
}
