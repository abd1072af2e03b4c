// How far a text runs before its first control byte, eight bytes at a time
// where it can: the console and the local ANSI mirror look at every byte
// they write for the few controls they act on, which all lie low.
#pragma once
#include <bit>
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
constexpr size_t kBitsPerByte = 8;
constexpr unsigned kMaxLimit = 0x80;

// The high bit of each byte of the word below limit (at most 80h), and
// maybe of some bytes above such a one: a borrow only reaches a byte from
// one that is below the limit, so the lowest byte marked is exact.
constexpr uint64_t belowMarks(uint64_t word, uint8_t limit) {
  return (word - kEveryByte * limit) & ~word & kHighBits;
}

constexpr uint64_t equalMarks(uint64_t word, uint8_t value) {
  return belowMarks(word ^ (kEveryByte * value), 1);
}

// Which byte of a word read from memory the lowest mark is on.
constexpr bool kLowByteFirst = std::endian::native == std::endian::little;
inline size_t firstMarked(uint64_t marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / kBitsPerByte;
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
      const uint64_t marks = belowMarks(word, limit) | (except ? equalMarks(word, *except) : 0);
      if (marks == 0) continue;
      if constexpr (kLowByteFirst) return i + firstMarked(marks);
      break;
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
