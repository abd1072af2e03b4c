// How the coded output path reads a text: colour codes, the clear-screen
// code, the pause byte, "@" words (printed upper-cased) and plain text.
// Pure: the output path carries the pieces out in order.
#pragma once
#include <cstdint>
#include <vector>

#include "core/short_str.h"

namespace lx::corvane {

// The byte that stops output at the pause prompt.
inline constexpr char kPauseByte = 0x01;

struct CodedPiece {
  enum class Kind : uint8_t {
    Colour,       // "@X" + background + foreground digit
    ClearScreen,  // "@CLS@"
    Pause,        // 01h
    Text,         // shown and sent as it is; every character counts as visible
  };
  Kind kind = Kind::Text;
  char background = 0;
  char foreground = 0;
  ShortStr text;
};

// Which codes act. Text from a file list is the uploaders' words: only its
// colour codes are codes; "@CLS@" shows as a word and 01h as a character.
enum class CodeSet : uint8_t { All, ColoursOnly };

// Reads the pieces of a text one at a time, in order, without gathering
// them. A colour code cut short by the end of the text is dropped. The text
// must outlive the reader.
class CodedPieces {
 public:
  CodedPieces(const ShortStr& text, CodeSet codes) : text_(text), codes_(codes) {}
  // The next piece; false after the last.
  bool next(CodedPiece& piece);
  // How many characters of the text the pieces so far were read from.
  size_t consumed() const { return i_ - 1; }

 private:
  size_t plainEnd(size_t from) const;

  const ShortStr& text_;
  CodeSet codes_;
  size_t i_ = 1;
};

// All the pieces of a text in order.
std::vector<CodedPiece> splitCodedText(const ShortStr& text, CodeSet codes = CodeSet::All);

// The word that an "@" at position `at` starts (not a colour code): the "@"
// and the following characters upper-cased, up to and including the next
// "@" or space, or to the end. `next` is the position after it.
ShortStr collectWord(const ShortStr& text, size_t at, size_t& next);
// A word holding ":A" or ":B" loses everything from its first ":" on, and
// gets a closing "@" in its place ('@NAME:A20@' becomes '@NAME@').
ShortStr dropWordSuffix(const ShortStr& word);

}  // namespace lx::corvane
