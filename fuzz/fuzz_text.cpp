// The lister core's word and name routines on configuration lines and
// caller input. Properties: a word is a piece of the text, free of
// separators once its kept leading spaces are set aside; a file name is the
// end of its path; padding widens by the display codes and no more.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "core/text.h"
#include "fuzz/fuzz_support.h"

namespace {

using lx::LeadingSpaces;
using lx::ShortStr;
using lx::WordSeparators;
using lx::fuzz::mustHold;

constexpr size_t kCodeWidth = 4;

bool isSeparator(char c, WordSeparators separators) {
  return c == ' ' || (separators == WordSeparators::SpacesAndCommas && c == ',');
}

void checkScheme(const ShortStr& text, uint8_t n, WordSeparators separators,
                 LeadingSpaces leading) {
  ShortStr word = lx::wordByScheme(text, n, separators, leading);
  std::string_view w = word.view();
  mustHold(text.view().find(w) != std::string_view::npos);
  if (text.empty()) mustHold(word.empty());
  // Separators may only open the word (kept leading spaces, or a first
  // word that starts at a comma); after its first other character, none.
  size_t body = 0;
  while (body < w.size() && isSeparator(w[body], separators)) ++body;
  for (size_t i = body; i < w.size(); ++i) mustHold(!isSeparator(w[i], separators));
}

void checkNames(const ShortStr& text, uint8_t width) {
  ShortStr name = lx::nameWithExt(text);
  mustHold(text.view().ends_with(name.view()));
  mustHold(name.view().find_first_of("\\:") == std::string_view::npos);
  ShortStr first = lx::firstWord(text);
  mustHold(text.view().starts_with(first.view()));
  mustHold(first.view().find(' ') == std::string_view::npos);

  size_t codes = static_cast<size_t>(std::count(text.view().begin(), text.view().end(), '@'));
  size_t widened = std::min(width + codes * kCodeWidth, ShortStr::kMaxLength);
  mustHold(lx::padCoded(text, width, lx::Pad::Yes).length() == widened);
  mustHold(lx::padCoded(text, width, lx::Pad::No).length() == std::min(widened, text.length()));
}

void checkZeroPad(int32_t value) {
  ShortStr two = lx::zeroPad2(value), three = lx::zeroPad3(value);
  mustHold(two.length() >= 2 && three.length() >= 3);
  if (value >= 0) mustHold(std::stoll(three.str()) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto n = in.ConsumeIntegral<uint8_t>();
  auto width = in.ConsumeIntegral<uint8_t>();
  auto value = in.ConsumeIntegral<int32_t>();
  ShortStr text(in.ConsumeRemainingBytesAsString());

  for (auto separators : {WordSeparators::Spaces, WordSeparators::SpacesAndCommas}) {
    for (auto leading : {LeadingSpaces::Skip, LeadingSpaces::Keep}) {
      checkScheme(text, n, separators, leading);
    }
  }
  mustHold(lx::wordOfList(text, n) ==
           lx::wordByScheme(text, n, WordSeparators::SpacesAndCommas, LeadingSpaces::Skip));
  mustHold(lx::wordAt(text, n) ==
           lx::wordByScheme(text, n, WordSeparators::Spaces, LeadingSpaces::Keep));
  checkNames(text, width);
  checkZeroPad(value);
  return 0;
}
