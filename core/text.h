// The lister core's own text routines: words of configuration lines and of
// what the caller types, file names of paths, zero-filled numbers and
// filling that leaves room for display codes.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "core/str_util.h"

namespace lx {

// The n-th word, separated by spaces or commas (the flag-by-name answer).
ShortStr wordOfList(const ShortStr& text, uint8_t n);
// The n-th space-separated word, counted from the first character: leading
// spaces belong to the first word.
ShortStr wordAt(const ShortStr& text, uint8_t n);
// The characters before the first space.
ShortStr firstWord(const ShortStr& text);
// The file name with its extension: the text after the last "\" or ":".
ShortStr nameWithExt(const ShortStr& path);
// Decimal text with leading zeros up to 2 or 3 characters; longer numbers
// stay as they are.
ShortStr zeroPad2(int32_t value);
ShortStr zeroPad3(int32_t value);
// padText with 4 more columns for every "@" in the text, so display codes
// do not count toward the width.
ShortStr padCoded(const ShortStr& text, uint8_t width, Pad pad);

}  // namespace lx
