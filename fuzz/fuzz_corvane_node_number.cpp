// Kit B's node number from the first command-line word. Property: a number
// accepted is 1..255 and is the decimal value of the word's digits.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "kit_corvane/door_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lx::ShortStr word(lx::fuzz::asText(data, size));
  std::optional<uint8_t> node = lx::corvane::parseNodeNumber(word);
  if (!node) return 0;
  lx::fuzz::mustHold(*node >= 1 && *node <= lx::corvane::kHighestNode);
  // The word's leading digits (a command-line word is read to its 80th
  // character) make the number; all of them must be digits.
  constexpr size_t kWordCharsRead = 80;
  constexpr uint32_t kTooLarge = 1000;
  const size_t read = std::min(word.length(), kWordCharsRead);
  uint32_t value = 0;
  for (size_t i = 1; i <= read; ++i) {
    char c = word.at(i);
    lx::fuzz::mustHold(c >= '0' && c <= '9');
    value = std::min(value * 10 + static_cast<uint32_t>(c - '0'), kTooLarge);
  }
  lx::fuzz::mustHold(value == *node);
  return 0;
}
