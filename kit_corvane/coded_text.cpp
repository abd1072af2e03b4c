#include "kit_corvane/coded_text.h"

#include <algorithm>
#include <string_view>

namespace lx::corvane {

namespace {

constexpr char kCodeLead = '@';
constexpr char kSpace = ' ';
constexpr char kSuffixLead = ':';
constexpr size_t kColourCodeLength = 4;  // "@X" and two digits
constexpr const char* kClearScreenWord = "@CLS@";

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool startsCode(const ShortStr& text, size_t i) {
  return text.at(i) == kCodeLead && i < text.length();
}

bool isColourCode(const ShortStr& text, size_t i) {
  return upper(text.at(i + 1)) == 'X';
}

// A piece set in place, with no text yet: the reader's pieces are read one
// after the other into the same place, and a whole piece is a text's worth
// of bytes to copy.
void resetPiece(CodedPiece& piece, CodedPiece::Kind kind, char background, char foreground) {
  piece.kind = kind;
  piece.background = background;
  piece.foreground = foreground;
  piece.text.setLength(0);
}

CodedPiece textPiece(const ShortStr& text) {
  CodedPiece piece;
  piece.kind = CodedPiece::Kind::Text;
  piece.text = text;
  return piece;
}

CodedPiece wordPiece(const ShortStr& word, CodeSet codes) {
  if (codes == CodeSet::All && word == kClearScreenWord) {
    CodedPiece piece;
    piece.kind = CodedPiece::Kind::ClearScreen;
    return piece;
  }
  return textPiece(word);
}

}  // namespace

ShortStr collectWord(const ShortStr& text, size_t at, size_t& next) {
  ShortStr word = ShortStr::ofChar(kCodeLead);
  size_t i = at + 1;
  while (i <= text.length()) {
    const char c = upper(text.at(i++));
    word += c;
    if (c == kCodeLead || c == kSpace) break;
  }
  next = i;
  return word;
}

ShortStr dropWordSuffix(const ShortStr& word) {
  if (word.pos(":A") == 0 && word.pos(":B") == 0) return word;
  return word.copy(1, word.pos(std::string_view(&kSuffixLead, 1)) - 1) + kCodeLead;
}

bool CodedPieces::next(CodedPiece& piece) {
  const size_t length = text_.length();
  while (i_ <= length) {
    if (!startsCode(text_, i_)) break;
    const size_t at = i_;
    if (!isColourCode(text_, at)) {
      piece = wordPiece(dropWordSuffix(collectWord(text_, at, i_)), codes_);
      return true;
    }
    i_ += kColourCodeLength;
    if (at + kColourCodeLength - 1 <= length) {
      resetPiece(piece, CodedPiece::Kind::Colour, text_.at(at + 2), text_.at(at + 3));
      return true;
    }
  }
  if (i_ > length) return false;
  if (codes_ == CodeSet::All && text_.at(i_) == kPauseByte) {
    resetPiece(piece, CodedPiece::Kind::Pause, 0, 0);
    ++i_;
    return true;
  }
  const size_t end = plainEnd(i_);
  resetPiece(piece, CodedPiece::Kind::Text, 0, 0);
  piece.text += text_.view().substr(i_ - 1, end - i_);
  i_ = end;
  return true;
}

// Where the plain text from `from` ends: at the next code or pause byte. An
// "@" in the last place starts no code.
size_t CodedPieces::plainEnd(size_t from) const {
  // One search per stop byte: a search for any of a set of bytes looks the
  // set up again at every byte of the text.
  const std::string_view text = text_.view();
  size_t at = text.find(kCodeLead, from - 1);
  if (codes_ == CodeSet::All) at = std::min(at, text.find(kPauseByte, from - 1));
  if (at == std::string_view::npos || at + 1 == text.size()) return text.size() + 1;
  return at + 1;
}

std::vector<CodedPiece> splitCodedText(const ShortStr& text, CodeSet codes) {
  std::vector<CodedPiece> pieces;
  CodedPieces reader(text, codes);
  for (CodedPiece piece; reader.next(piece);) pieces.push_back(piece);
  return pieces;
}

}  // namespace lx::corvane
