#include "kit_corvane/coded_text.h"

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

std::vector<CodedPiece> splitCodedText(const ShortStr& text, CodeSet codes) {
  std::vector<CodedPiece> pieces;
  ShortStr plain;
  auto endPlain = [&] {
    if (!plain.empty()) pieces.push_back(textPiece(plain));
    plain = ShortStr();
  };
  size_t i = 1;
  while (i <= text.length()) {
    if (startsCode(text, i)) {
      endPlain();
      if (isColourCode(text, i)) {
        if (i + kColourCodeLength - 1 <= text.length()) {
          CodedPiece piece;
          piece.kind = CodedPiece::Kind::Colour;
          piece.background = text.at(i + 2);
          piece.foreground = text.at(i + 3);
          pieces.push_back(piece);
        }
        i += kColourCodeLength;
      } else {
        size_t next = i;
        pieces.push_back(wordPiece(dropWordSuffix(collectWord(text, i, next)), codes));
        i = next;
      }
    } else if (codes == CodeSet::All && text.at(i) == kPauseByte) {
      endPlain();
      CodedPiece piece;
      piece.kind = CodedPiece::Kind::Pause;
      pieces.push_back(piece);
      ++i;
    } else {
      plain += text.at(i++);
    }
  }
  endPlain();
  return pieces;
}

}  // namespace lx::corvane
