// Code page 437 as the PC's font draws it: every byte 0..255 has a glyph,
// the control range 0..31 and 127 included.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lx::pc {

// The Unicode character that looks like the PC's glyph for the byte; 0 is
// drawn as a space.
char32_t cp437Glyph(uint8_t byte);

// Appends the glyph of the byte as UTF-8.
void appendCp437Utf8(std::string& out, uint8_t byte);

// Appends a Unicode character as UTF-8.
void appendUtf8(std::string& out, char32_t ch);

// The byte whose glyph is the character (the printable range and the
// glyphs of 128..255; not the control pictures); nullopt when none.
std::optional<uint8_t> cp437FromUnicode(char32_t ch);

}  // namespace lx::pc
