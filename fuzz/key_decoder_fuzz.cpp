// The terminal key decoder over any stream of inputs as ncurses hands them over: characters,
// key codes, the ends of bursts and waits that end with nothing. Whatever arrives, each burst
// must give whole DOS keys, so that an extended key's 0 is never left waiting for a scan code
// that belongs to the next key.
//
// Input: 0xFF ends a burst; 0xFC is a wait within the escape delay that ends with nothing;
// 0xFE k is key code k of the known codes; 0xFD lo hi is the character lo + 256 hi; 0xFB t
// moves the clock on by 8 t ms; the first byte picks UTF-8 (bit 0), the shifted-F-key style
// (bit 1) and Meta as bit 7 (bit 2); any other byte is that character.
#include "host/linux/key_table.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

constexpr int FirstOwnCode = 0x4000;

std::vector<int> known_codes(const host::KeyDecoder &decoder) {
    std::vector<int> codes;
    const auto &bindings = decoder.bindings();
    for (std::size_t i = 0; i < bindings.size(); ++i)
        if (!bindings[i].sequence.empty())
            codes.push_back(decoder.own_code(i));
    codes.push_back(0x3FFF); // a code no binding has
    return codes;
}

host::KeyDecoder decoder_for(std::uint8_t flags) {
    const auto style =
        (flags & 2) != 0 ? host::ShiftedFunctionKeys::AsF11 : host::ShiftedFunctionKeys::Xterm;
    return host::KeyDecoder(host::key_bindings(style), FirstOwnCode,
                            {(flags & 1) != 0, (flags & 4) != 0});
}

class FuzzInput final : public host::KeyInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size, const std::vector<int> &codes)
        : data_(data), size_(size), codes_(codes) {}

    bool more() const { return at_ < size_; }
    void start_burst() { burst_over_ = false; }
    // A burst ends where ncurses has nothing more; the bytes after the marker start anew.
    void skip_rest_of_burst() {
        while (!burst_over_ && at_ < size_)
            (void)next();
    }

    host::TermInput next() override { return read(false); }
    host::TermInput next_within_delay() override { return read(true); }
    std::int64_t now_ms() override { return now_ms_; }

private:
    host::TermInput read(bool waiting) {
        for (;;) {
            if (burst_over_ || at_ >= size_)
                return host::TermInput::none();
            const std::uint8_t byte = data_[at_++];
            if (byte == 0xFF) {
                burst_over_ = true;
                return host::TermInput::none();
            }
            if (byte == 0xFC) {
                if (waiting)
                    return host::TermInput::none();
                continue;
            }
            if (byte == 0xFB && at_ < size_) {
                now_ms_ += 8 * data_[at_++];
                continue;
            }
            if (byte == 0xFE && at_ < size_)
                return host::TermInput::key_code(codes_[data_[at_++] % codes_.size()]);
            if (byte == 0xFD && at_ + 1 < size_) {
                const int value = data_[at_] | (data_[at_ + 1] << 8);
                at_ += 2;
                return host::TermInput::character(value);
            }
            return host::TermInput::character(byte);
        }
    }

    const std::uint8_t *data_;
    std::size_t size_;
    const std::vector<int> &codes_;
    std::size_t at_ = 1;
    bool burst_over_ = false;
    std::int64_t now_ms_ = 0;
};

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
    host::KeyDecoder decoder = decoder_for(data[0]);
    const std::vector<int> codes = known_codes(decoder);
    FuzzInput input(data, size, codes);
    std::deque<std::uint8_t> out;
    while (input.more()) {
        input.start_burst();
        const std::size_t before = out.size();
        decoder.decode(input, out);
        if (!whole_keys(out, before))
            std::abort();
        input.skip_rest_of_burst();
    }
    return 0;
}
