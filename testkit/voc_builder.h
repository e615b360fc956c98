// Builds Creative Voice File bytes in code for tests: one function per block type, each
// framed with its true length unless a test asks for a false one, and the file header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::byte>;

Bytes bytes(std::initializer_list<int> values);
// Hex digit pairs, blanks between them allowed: "80 90 A0".
Bytes hex(std::string_view digits);
Bytes concat(std::initializer_list<Bytes> parts);
std::string as_string(const Bytes &data);

Bytes voc_block(std::uint8_t type, const Bytes &body);
// A block whose length field says declared_length whatever the body holds.
Bytes voc_block_claiming(std::uint8_t type, std::uint32_t declared_length, const Bytes &body);
Bytes voc_terminator();
Bytes voc_sound(std::uint8_t time_constant, std::uint8_t pack, const Bytes &samples); // type 1
Bytes voc_continue(const Bytes &samples);                                             // type 2
Bytes voc_silence(std::uint16_t periods, std::uint8_t time_constant);                 // type 3
Bytes voc_marker(std::uint16_t value);                                                // type 4
Bytes voc_text(std::string_view text); // type 5, NUL added
Bytes voc_repeat(std::uint16_t count); // type 6
Bytes voc_repeat_end();                // type 7
Bytes voc_extended(std::uint16_t time_constant, std::uint8_t pack, std::uint8_t mode); // type 8
Bytes voc_sound_new(std::uint32_t rate_hz, std::uint8_t bits, std::uint8_t channels,
                    std::uint16_t format, const Bytes &samples); // type 9

// The block stream as the player is handed it: no header.
Bytes voc_data(std::initializer_list<Bytes> blocks);
Bytes voc_header(std::uint16_t version = 0x010A, std::uint16_t data_offset = 26);
Bytes voc_file(std::initializer_list<Bytes> blocks, std::uint16_t version = 0x010A);

} // namespace testing_support
