// The fourteen colour strings of the configuration file, each with one use
// in the core's output.
#pragma once
#include <array>
#include <cstdint>

#include "core/short_str.h"

namespace lx {

enum class Colour : uint8_t {
  OtherLine = 1,    // continuation lines and other non-file lines
  FileName = 2,     // file name field; a name rewritten by the tagging screen
  FileSize = 3,     // size field
  FileDate = 4,     // date field and the "#" number
  Description = 5,  // description
  Words = 6,        // header words, prompt labels, help rows
  Highlight = 7,    // header day count and date, key letters, help titles
  HeaderEdge = 8,   // written on its own before and after each header
  BannerFrame = 9,  // banner frame
  BannerText = 10,  // banner text
  Values = 11,      // values in the prompt bar
  Dashes = 12,      // dashes of headers, bars and boxes
  Brackets = 13,    // brackets of headers, bars and boxes
  TagCurrent = 14,  // the current name on the tagging screen
};

class Colours {
 public:
  static constexpr size_t kCount = 14;
  // A colour string keeps at most this many characters of its line.
  static constexpr size_t kWidth = 4;

  const ShortStr& operator[](Colour c) const { return strings_[index(c)]; }
  ShortStr& operator[](Colour c) { return strings_[index(c)]; }
  // Colour n, 1-based, in the order of the configuration file.
  ShortStr& number(size_t n) { return strings_[n - 1]; }
  const ShortStr& number(size_t n) const { return strings_[n - 1]; }
  void clear() { strings_.fill(ShortStr()); }

 private:
  static size_t index(Colour c) { return static_cast<size_t>(c) - 1; }
  std::array<ShortStr, kCount> strings_{};
};

}  // namespace lx
