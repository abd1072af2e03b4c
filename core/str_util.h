// StrUtil: the string utility routines shared by the lister core and host
// kit A (paths, padding, words, numbers, date and time). Stateless; every
// result is a ShortStr and is cut at 255 characters.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "platform/clock.h"

namespace lx {

// Whether padText fills a short text with spaces up to the width.
enum class Pad : uint8_t { No, Yes };

// How wordByScheme splits words.
enum class WordSeparators : uint8_t { Spaces, SpacesAndCommas };
enum class LeadingSpaces : uint8_t { Skip, Keep };

// The largest 32-bit signed value: secondsUntil's answer when no time of
// day can be reached.
constexpr int32_t kNoTimeReachable = 2147483647;

// A space or a visible ASCII character (20h..7Eh): what a typed name or
// area word may hold. Control bytes (7Fh and the 8-bit ones among them)
// never reach a path or the flag file.
constexpr bool isPrintableAscii(uint8_t c) {
  return c >= 0x20 && c <= 0x7E;
}

// a..z to A..Z; every other byte unchanged.
constexpr char toUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Drops one trailing "\" (only one).
ShortStr stripTrailingBackslash(const ShortStr& path);
// Drops every "@X.." display code; keeps at most 79 characters.
ShortStr stripColourCodes(const ShortStr& text);
// a..z to A..Z; every other byte unchanged.
ShortStr upperCase(const ShortStr& text);
// Cuts the text to width; fills it with spaces to width when pad is Yes.
ShortStr padText(const ShortStr& text, uint8_t width, Pad pad);
// The one word scheme behind wordOf below and text.h's wordOfList and
// wordAt: the n-th word (n = 0 counts as 1), a run of separators counting
// as one. Leading spaces that are not skipped belong to the first word.
// Skipped leading spaces never pass the last character, so an all-space
// text has a single space as its first word.
ShortStr wordByScheme(const ShortStr& text, uint8_t n, WordSeparators separators,
                      LeadingSpaces leading);
// The n-th word, words separated by runs of spaces, leading spaces skipped.
ShortStr wordOf(const ShortStr& text, uint8_t n);

// The runtime's numeric conversion: leading spaces skipped, then an
// optional sign and decimal digits, or "$" and hexadecimal digits. Anything
// else (trailing spaces included), or a value out of range, gives 0.
int16_t toInt(const ShortStr& text);
int32_t toLong(const ShortStr& text);

// Decimal text right-aligned in a field of width (0: no filling); a longer
// number is not cut.
ShortStr intToText(int16_t value, uint8_t width);
ShortStr longToText(int32_t value, uint8_t width);
// Decimal text with at least two digits (7 -> "07", 123 -> "123").
ShortStr twoDigits(uint16_t value);
// The nearest whole number, right-aligned in a field of width.
ShortStr realToText(double value, uint8_t width);

// Whole minutes from one HH:MM:SS time forward to another (across
// midnight), times 60. kNoTimeReachable when the to-time is not 8
// characters long or a day of minutes does not reach it.
int32_t secondsUntil(const ShortStr& fromTime, const ShortStr& toTime);

// The current DOS time and date of the machine.
ShortStr timeHms();  // HH:MM:SS
ShortStr timeHms(const pc::DosTime& t);
ShortStr timeHm();   // HH:MM
ShortStr dateMdy();  // MM-DD-YY

}  // namespace lx
