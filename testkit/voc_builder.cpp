/*
 * Assembles Creative Voice Files byte by byte for tests, well formed or deliberately wrong. Small
 * helpers write little-endian numbers, the block functions build a body and wrap it with a type
 * and length, and voc_file() joins finished blocks behind a header. Values are written as given,
 * without checking that they make sense together.
 */
#include "voc_builder.h"

#include <stdexcept>

namespace testing_support {

namespace {

// The builder lays out its bytes by itself, so that a fault in the tools' writer cannot hide
// in the files the tests are made of.
void put_u16(Bytes &out, std::uint32_t value) {
    // Low byte first: 0x1234 becomes 34 12.
    out.push_back(std::byte(value & 0xFF));
    out.push_back(std::byte(value >> 8 & 0xFF));
}

void put_u32(Bytes &out, std::uint32_t value) {
    // The low half goes first, so 44100 (0xAC44) becomes 44 AC 00 00.
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit");
}

} // namespace

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    // Only the low eight bits are kept, so -1 gives FF and 300 gives 2C.
    for (int value : values)
        out.push_back(std::byte(value & 0xFF));
    return out;
}

Bytes hex(std::string_view digits) {
    Bytes out;
    // Holds the first digit of a pair, or -1 when none is waiting. Spaces are skipped even inside
    // a pair, so "1 a" still gives 1A.
    int high = -1;
    for (char c : digits) {
        if (c == ' ')
            continue;
        if (high < 0) {
            high = hex_digit(c);
        } else {
            out.push_back(std::byte((high << 4 | hex_digit(c)) & 0xFF));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string as_string(const Bytes &data) {
    // The size is passed along so that zero bytes do not cut the text short.
    return {reinterpret_cast<const char *>(data.data()), data.size()};
}

// The declared length need not match the body, which lets a test make a truncated or overlong
// block. Its field has three bytes, so bits above the 24th are lost.
Bytes voc_block_claiming(std::uint8_t type, std::uint32_t declared_length, const Bytes &body) {
    Bytes out{std::byte{type}};
    out.push_back(std::byte(declared_length & 0xFF));
    out.push_back(std::byte(declared_length >> 8 & 0xFF));
    out.push_back(std::byte(declared_length >> 16 & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes voc_block(std::uint8_t type, const Bytes &body) {
    return voc_block_claiming(type, static_cast<std::uint32_t>(body.size()), body);
}

Bytes voc_terminator() {
    // The terminator is a lone type byte with no length field, so it cannot go through
    // voc_block().
    return {std::byte{0}};
}

Bytes voc_sound(std::uint8_t time_constant, std::uint8_t pack, const Bytes &samples) {
    // The two parameter bytes count towards the block's length: four samples give a length of 6.
    Bytes body{std::byte{time_constant}, std::byte{pack}};
    body.insert(body.end(), samples.begin(), samples.end());
    return voc_block(1, body);
}

Bytes voc_continue(const Bytes &samples) {
    return voc_block(2, samples);
}

Bytes voc_silence(std::uint16_t periods, std::uint8_t time_constant) {
    Bytes body;
    put_u16(body, periods);
    body.push_back(std::byte{time_constant});
    return voc_block(3, body);
}

Bytes voc_marker(std::uint16_t value) {
    Bytes body;
    put_u16(body, value);
    return voc_block(4, body);
}

Bytes voc_text(std::string_view text) {
    Bytes body;
    for (char c : text)
        body.push_back(std::byte(static_cast<unsigned char>(c)));
    // The closing NUL is part of the body, so "abc" gives a length of 4.
    body.push_back(std::byte{0});
    return voc_block(5, body);
}

Bytes voc_repeat(std::uint16_t count) {
    Bytes body;
    put_u16(body, count);
    return voc_block(6, body);
}

Bytes voc_repeat_end() {
    // An empty body still leaves the type and a zero length: 07 00 00 00.
    return voc_block(7, {});
}

// Carries no samples: in the format it sets the rate and mode for the sound block after it, so
// place it directly before one.
Bytes voc_extended(std::uint16_t time_constant, std::uint8_t pack, std::uint8_t mode) {
    Bytes body;
    put_u16(body, time_constant);
    body.push_back(std::byte{pack});
    body.push_back(std::byte{mode});
    return voc_block(8, body);
}

Bytes voc_sound_new(std::uint32_t rate_hz, std::uint8_t bits, std::uint8_t channels,
                    std::uint16_t format, const Bytes &samples) {
    // Twelve bytes of parameters come before the samples, so four sample bytes give a length of
    // 16.
    Bytes body;
    put_u32(body, rate_hz);
    body.push_back(std::byte{bits});
    body.push_back(std::byte{channels});
    put_u16(body, format);
    put_u32(body, 0);
    body.insert(body.end(), samples.begin(), samples.end());
    return voc_block(9, body);
}

Bytes voc_data(std::initializer_list<Bytes> blocks) {
    return concat(blocks);
}

Bytes voc_header(std::uint16_t version, std::uint16_t data_offset) {
    Bytes out;
    for (char c : std::string_view("Creative Voice File"))
        out.push_back(std::byte(c));
    out.push_back(std::byte{0x1A});
    put_u16(out, data_offset);
    put_u16(out, version);
    // The check word lets a reader verify the version: 0x010A inverts to 0xFEF5, and adding 0x1234
    // leaves 0x1129 in 16 bits.
    put_u16(out, static_cast<std::uint16_t>(~version + 0x1234));
    return out;
}

// No terminator is added; pass voc_terminator() last for a file that should end with one.
Bytes voc_file(std::initializer_list<Bytes> blocks, std::uint16_t version) {
    Bytes out = voc_header(version);
    for (const Bytes &block : blocks)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

} // namespace testing_support
