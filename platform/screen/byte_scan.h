// How far a text runs before its first control byte, eight bytes at a time
// where it can: the console and the local ANSI mirror look at every byte
// they write for the few controls they act on, which all lie low.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace lx::pc {

namespace byte_scan {

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr size_t kWordBytes = sizeof(uint64_t);
constexpr unsigned kMaxLimit = 0x80;

// Whether some byte of the word is below limit (at most 80h). The test is
// exact for the word as a whole, though not for which byte it is.
constexpr bool anyBelow(uint64_t word, uint8_t limit) {
  return ((word - kEveryByte * limit) & ~word & kHighBits) != 0;
}

constexpr bool anyEqual(uint64_t word, uint8_t value) {
  return anyBelow(word ^ (kEveryByte * value), 1);
}

}  // namespace byte_scan

// The length of the longest start of text whose bytes all lie above floor
// (below 7Fh) and are not except.
inline size_t runAbove(std::string_view text, uint8_t floor,
                       std::optional<uint8_t> except = std::nullopt) {
  using namespace byte_scan;
  const auto limit = static_cast<uint8_t>(floor + 1);
  size_t i = 0;
  if (limit <= kMaxLimit) {
    for (; i + kWordBytes <= text.size(); i += kWordBytes) {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + i, kWordBytes);
      if (anyBelow(word, limit) || (except && anyEqual(word, *except))) break;
    }
  }
  while (i < text.size()) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte <= floor || (except && byte == *except)) break;
    ++i;
  }
  return i;
}

}  // namespace lx::pc
