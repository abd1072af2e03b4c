// The core's string routines applied to host text (configuration lines,
// record fields, what the caller types). Properties: numbers convert back
// from their own text, the 16- and 32-bit conversions agree on decimal
// text, words are pieces of the text without spaces, every result fits its
// bound, and secondsUntil answers whole minutes within a day or "never".
#include <fuzzer/FuzzedDataProvider.h>

#include "core/str_util.h"
#include "fuzz/fuzz_support.h"

namespace {

using lx::ShortStr;
using lx::fuzz::mustHold;

constexpr size_t kStrippedLimit = 79;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kSecondsPerMinute = 60;

bool isSubstring(const ShortStr& part, const ShortStr& whole) {
  return whole.view().find(part.view()) != std::string_view::npos;
}

void checkNumbers(const ShortStr& text, int16_t small, int32_t large, uint8_t width) {
  mustHold(lx::toInt(lx::intToText(small, width)) == small);
  mustHold(lx::toLong(lx::longToText(large, width)) == large);
  mustHold(lx::intToText(small, width).length() >= width);
  if (text.view().find('$') == std::string_view::npos) {
    int32_t wide = lx::toLong(text);
    if (wide >= INT16_MIN && wide <= INT16_MAX) mustHold(lx::toInt(text) == wide);
  }
}

void checkWords(const ShortStr& text, uint8_t n) {
  ShortStr word = lx::wordOf(text, n);
  mustHold(isSubstring(word, text));
  if (word != " ") mustHold(word.view().find(' ') == std::string_view::npos);
}

void checkShapes(const ShortStr& text, uint8_t width) {
  mustHold(lx::stripColourCodes(text).length() <= kStrippedLimit);
  ShortStr upper = lx::upperCase(text);
  mustHold(upper.length() == text.length());
  for (char c : upper.view()) mustHold(!(c >= 'a' && c <= 'z'));
  mustHold(lx::padText(text, width, lx::Pad::Yes).length() == width);
  mustHold(lx::padText(text, width, lx::Pad::No).length() ==
           std::min<size_t>(width, text.length()));
  ShortStr stripped = lx::stripTrailingBackslash(text);
  mustHold(stripped.length() + (text.last() == '\\' ? 1 : 0) == text.length());
}

void checkSecondsUntil(const ShortStr& from, const ShortStr& to) {
  int32_t seconds = lx::secondsUntil(from, to);
  if (seconds == lx::kNoTimeReachable) return;
  mustHold(seconds >= 0 && seconds <= kSecondsPerDay && seconds % kSecondsPerMinute == 0);
  if (from == to) mustHold(seconds == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto small = in.ConsumeIntegral<int16_t>();
  auto large = in.ConsumeIntegral<int32_t>();
  auto width = in.ConsumeIntegral<uint8_t>();
  auto n = in.ConsumeIntegral<uint8_t>();
  double real = in.ConsumeFloatingPoint<double>();
  ShortStr first(in.ConsumeRandomLengthString(ShortStr::kMaxLength));
  ShortStr second(in.ConsumeRemainingBytesAsString());

  checkNumbers(first, small, large, width);
  checkWords(first, n);
  checkShapes(first, width);
  checkSecondsUntil(first, second);
  mustHold(lx::realToText(real, width).length() >= width);
  mustHold(lx::twoDigits(static_cast<uint16_t>(small)).length() >= 2);
  return 0;
}
