// Kit B's reading of coded host texts: the split into colour codes, clears,
// pauses, "@" words and plain text, and each colour code's translation.
// Properties: the pieces put back together give the text again (words
// upper-cased, a colour code cut off at the end dropped) when no suffix is
// involved; a translation sends only ESC sequences, keeps the colours in
// range, and leaves a background digit the next code can compare with.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "kit_corvane/coded_text.h"
#include "kit_corvane/colour_codes.h"

namespace {

using lx::ShortStr;
using lx::fuzz::mustHold;
using namespace lx::corvane;

constexpr uint8_t kHighestBackground = 7;
constexpr uint8_t kHighestForeground = 15;
constexpr size_t kColourCodeLength = 4;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string rejoined(const std::vector<CodedPiece>& pieces) {
  std::string out;
  for (const CodedPiece& p : pieces) {
    switch (p.kind) {
      case CodedPiece::Kind::Colour:
        out += std::string("@X") + p.background + p.foreground;
        break;
      case CodedPiece::Kind::ClearScreen:
        out += "@CLS@";
        break;
      case CodedPiece::Kind::Pause:
        out += kPauseByte;
        break;
      case CodedPiece::Kind::Text:
        out += p.text.str();
        break;
    }
  }
  return out;
}

void checkSplit(const ShortStr& text) {
  std::vector<CodedPiece> pieces = splitCodedText(text);
  for (const CodedPiece& p : pieces) {
    if (p.kind == CodedPiece::Kind::Text) mustHold(!p.text.empty());
  }
  if (text.view().find(':') != std::string_view::npos) return;
  const std::string whole = upper(text.view());
  const std::string back = upper(rejoined(pieces));
  if (back == whole) return;
  // Only a colour code cut short by the end may be missing.
  mustHold(whole.starts_with(back));
  std::string_view rest = std::string_view(whole).substr(back.size());
  mustHold(rest.size() < kColourCodeLength && rest.starts_with("@X"));
}

void checkTranslation(char b, char f, char currentBg) {
  ColourChange change = translateColourCode(b, f, currentBg);
  if (!change.remote.empty()) mustHold(change.remote[0] == '\x1B' && change.remote.back() == 'm');
  if (change.background) mustHold(*change.background <= kHighestBackground);
  if (change.foreground) mustHold(*change.foreground <= kHighestForeground);
  const char bg = change.currentBg;
  mustHold(bg == currentBg || bg == kBackgroundResent || (bg >= '0' && bg <= '7'));
  // The same code again sends no background unless a bright colour asked for it.
  ColourChange again = translateColourCode(b, f, bg);
  if (bg == b) mustHold(!again.background);

  uint8_t attribute = static_cast<uint8_t>(b);
  uint8_t colour = static_cast<uint8_t>(f);
  uint8_t fg = withForeground(attribute, colour);
  mustHold((fg & 0x0F) == (colour & 0x0F) && (fg & 0x70) == (attribute & 0x70) && !(fg & 0x80));
  uint8_t bk = withBackground(attribute, colour);
  mustHold(((bk >> 4) & 0x07) == (colour & 0x07) && (bk & 0x8F) == (attribute & 0x8F));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  char b = in.ConsumeIntegral<char>();
  char f = in.ConsumeIntegral<char>();
  char currentBg = in.ConsumeIntegral<char>();
  ShortStr text(in.ConsumeRemainingBytesAsString());
  checkTranslation(b, f, currentBg);
  checkSplit(text);
  size_t next = 0;
  size_t at = text.view().find('@');
  if (at != std::string_view::npos) {
    ShortStr word = collectWord(text, at + 1, next);
    mustHold(next > at + 1 && word.at(1) == '@');
    ShortStr plain = dropWordSuffix(word);
    mustHold(plain.length() <= word.length() + 1 && plain.at(1) == '@');
  }
  return 0;
}
