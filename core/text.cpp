/*
 * Adds the lister's own word, path, number and padding rules on top of the shared string routines.
 * The two word functions only choose separators and the treatment of leading spaces for
 * wordByScheme, and padCoded widens the field before it calls padText.
 */
#include "core/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace lx {

namespace {

constexpr char kSpace = ' ';
constexpr char kCodeLead = '@';
constexpr size_t kCodeWidth = 4;
constexpr size_t kInt32TextMax = 11;  // "-2147483648"

ShortStr zeroPadded(int32_t value, size_t width) {
  // The array holds the longest int32_t text, so to_chars cannot run out of room and its error
  // code needs no test.
  std::array<char, kInt32TextMax> text;
  const auto end = std::to_chars(text.begin(), text.end(), value).ptr;
  const std::string_view digits(text.data(), static_cast<size_t>(end - text.begin()));
  if (digits.size() >= width) return ShortStr(digits);
  ShortStr padded = ShortStr::repeated('0', width - digits.size());
  padded += digits;
  return padded;
}

}  // namespace

ShortStr wordOfList(const ShortStr& text, uint8_t n) {
  return wordByScheme(text, n, WordSeparators::SpacesAndCommas, LeadingSpaces::Skip);
}

ShortStr wordAt(const ShortStr& text, uint8_t n) {
  return wordByScheme(text, n, WordSeparators::Spaces, LeadingSpaces::Keep);
}

ShortStr firstWord(const ShortStr& text) {
  // Positions count from 1 and 0 means no space was found. A text that begins with a space gives
  // an empty word.
  size_t space = text.pos(std::string_view(&kSpace, 1));
  return space == 0 ? text : text.copy(1, space - 1);
}

ShortStr nameWithExt(const ShortStr& path) {
  size_t cut = path.view().find_last_of("\\:");
  // A path without a separator is already a name; one that ends in a separator gives an empty
  // text.
  if (cut == std::string_view::npos) return path;
  return ShortStr(path.view().substr(cut + 1));
}

ShortStr zeroPad2(int32_t value) {
  // Every file line's number (1..50) comes here: two digits need no
  // conversion.
  constexpr int32_t kTwoDigits = 100;
  constexpr int32_t kBase = 10;
  if (value >= 0 && value < kTwoDigits) {
    const std::array<char, 2> digits = {static_cast<char>('0' + value / kBase),
                                        static_cast<char>('0' + value % kBase)};
    return ShortStr(std::string_view(digits.data(), digits.size()));
  }
  return zeroPadded(value, 2);
}

ShortStr zeroPad3(int32_t value) {
  return zeroPadded(value, 3);
}

ShortStr padCoded(const ShortStr& text, uint8_t width, Pad pad) {
  size_t codes = static_cast<size_t>(std::count(text.view().begin(), text.view().end(), kCodeLead));
  // Width 10 with two codes becomes 18. The cap comes before the narrowing to 8 bits, where 258
  // would otherwise turn into 2.
  size_t widened = std::min(width + codes * kCodeWidth, ShortStr::kMaxLength);
  return padText(text, static_cast<uint8_t>(widened), pad);
}

}  // namespace lx
