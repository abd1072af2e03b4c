// The eight-bytes-at-a-time run finder against a byte-by-byte reading, with
// the stopping byte at every place of a word and past it, high bytes among
// the run, and the optional excepted byte.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "platform/screen/byte_scan.h"

namespace lx::pc {
namespace {

size_t runAboveByBytes(std::string_view text, uint8_t floor, std::optional<uint8_t> except) {
  size_t i = 0;
  while (i < text.size() && static_cast<uint8_t>(text[i]) > floor &&
         !(except && static_cast<uint8_t>(text[i]) == *except)) {
    ++i;
  }
  return i;
}

struct Stop {
  uint8_t floor;
  std::optional<uint8_t> except;
  char stopper;  // a byte that ends the run
};

TEST(RunAbove, EndsAtTheFirstStoppingByteWhereverItLies) {
  const Stop stops[] = {
      {0x0D, 0x1B, '\x1B'},         {0x0D, 0x1B, '\x0D'},         {0x0D, 0x1B, '\x00'},
      {0x0D, std::nullopt, '\x0A'}, {0x0D, std::nullopt, '\x07'},
  };
  for (const Stop& stop : stops) {
    for (size_t length = 0; length <= 20; ++length) {
      // High bytes and the byte just above the floor belong to the run.
      std::string text;
      for (size_t i = 0; i < length; ++i) {
        text += "\xb0\x0e\xff\x80 a\x7f"[i % 7];
      }
      EXPECT_EQ(runAbove(text, stop.floor, stop.except), length);
      for (size_t at = 0; at < length; ++at) {
        std::string cut = text;
        cut[at] = stop.stopper;
        EXPECT_EQ(runAbove(cut, stop.floor, stop.except), at) << length << " " << at;
      }
    }
  }
}

TEST(RunAbove, AgreesWithAByteByByteReading) {
  std::mt19937 random(19);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> low(0, 0x1F);
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<size_t>(round % 40), ' ');
    for (char& c : text) {
      c = static_cast<char>(round % 3 == 0 ? low(random) : byte(random) | 0x20);
    }
    if (!text.empty()) text[random() % text.size()] = static_cast<char>(byte(random));
    for (auto except : {std::optional<uint8_t>(), std::optional<uint8_t>(0x1B)}) {
      for (uint8_t floor : {0x00, 0x0D, 0x1F, 0x7E}) {
        ASSERT_EQ(runAbove(text, floor, except), runAboveByBytes(text, floor, except))
            << round << " floor " << int(floor);
      }
    }
  }
}

}  // namespace
}  // namespace lx::pc
