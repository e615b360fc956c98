// Code page 437, the PC's character set. Every byte of the console is shown as its glyph, the
// control bytes included, so no byte of a file name or bank file can act on the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The Unicode glyph of a byte; byte 0 shows as a blank.
char32_t cp437_glyph(std::uint8_t byte);

// A printable ASCII character (0x20-0x7E) standing in for the byte where UTF-8 cannot be used.
char ascii_stand_in(std::uint8_t byte);

// The byte whose glyph is `glyph`, for characters typed on a Unicode keyboard.
std::optional<std::uint8_t> cp437_byte(char32_t glyph);

void append_utf8(std::string &out, char32_t code_point);

// The byte as text for a terminal: its glyph in UTF-8, or its ASCII stand-in.
void append_glyph(std::string &out, std::uint8_t byte, bool utf8);

} // namespace host
