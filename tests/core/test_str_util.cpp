/*
 * Pins down the small text helpers with tables of inputs and expected texts: trimming, colour
 * codes, padding, word picking, number conversion and times of day. Most tests walk such a table
 * and print the input when a case fails. The last two need a clock, so their fixture builds a
 * machine at a chosen local time and makes it the current one before the clock texts are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/str_util.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace lx {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(StripTrailingBackslash, RemovesOnlyOneBackslash) {
  const TextCase cases[] = {
      {"C:\\BBS\\", "C:\\BBS"},
      {"C:\\BBS\\\\", "C:\\BBS\\"},
      {"C:\\BBS", "C:\\BBS"},
      {"", ""},
      {"\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripTrailingBackslash(c.in).str(), c.out) << c.in;
}

// The limit applies to what is left after the codes are dropped: "@X07" and 90 letters give 79
// letters, not 75.
TEST(StripColourCodes, DropsCodesAndKeepsAtMost79Characters) {
  const TextCase cases[] = {
      {"@X07@X0Fhi", "hi"},
      {"a@x1Fb", "ab"},
      {"@Y07", "@Y07"},  // only "@X" starts a code
      {"mail@host", "mail@host"},
      {"end@X0", "end"},  // a cut code at the end still takes four places
      {std::string(100, 'z'), std::string(79, 'z')},
      {"@X07" + std::string(90, 'q'), std::string(79, 'q')},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripColourCodes(c.in).str(), c.out) << c.in;
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
  // The bytes 0x84 and 0x81 lie outside ASCII and must come back as they were.
  EXPECT_EQ(upperCase("abc XyZ 09\x84\x81").str(), "ABC XYZ 09\x84\x81");
}

TEST(PadText, CutsAndPadsOnRequest) {
  struct Case {
    std::string in;
    uint8_t width;
    Pad pad;
    std::string out;
  };
  const Case cases[] = {
      {"ABCDEFGH", 5, Pad::Yes, "ABCDE"},
      {"ABCDEFGH", 5, Pad::No, "ABCDE"},
      {"AB", 5, Pad::Yes, "AB   "},
      {"AB", 5, Pad::No, "AB"},
      {"ABCDE", 5, Pad::Yes, "ABCDE"},
      {"", 3, Pad::Yes, "   "},
      {"AB", 0, Pad::Yes, ""},
      {"", 255, Pad::Yes, std::string(255, ' ')},
  };
  for (const auto& c : cases) {
    // The width is printed as an int because a uint8_t would go to the stream as a character.
    EXPECT_EQ(padText(c.in, c.width, c.pad).str(), c.out) << c.in << " " << int(c.width);
  }
}

TEST(WordOf, SkipsRunsOfSpaces) {
  struct Case {
    std::string in;
    uint8_t n;
    std::string out;
  };
  // Word 0 is answered like word 1. A text of nothing but spaces has a single space as its first
  // word, while an empty text has an empty one. Commas do not separate here.
  const Case cases[] = {
      {"  one   two", 1, "one"},
      {"  one   two", 2, "two"},
      {"  one   two", 3, ""},
      {"one", 0, "one"},
      {"   ", 1, " "},
      {"   ", 2, ""},
      {"", 1, ""},
      {"a,b c", 1, "a,b"},
      {"x ", 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wordOf(c.in, c.n).str(), c.out) << c.in << " " << int(c.n);
}

TEST(ToInt, RuntimeConversion) {
  struct Case {
    std::string in;
    int16_t out;
  };
  // Leading spaces are skipped but a trailing one spoils the number, and a text that is no number
  // gives 0, the same as a real zero. Hex fills the 16-bit pattern, so $FFFF is -1, while $10000
  // needs a 17th bit and gives 0.
  const Case cases[] = {
      {" 12", 12},        {"12 ", 0},    {"x", 0},        {"", 0},          {"   ", 0},
      {"-7", -7},         {"+7", 7},     {"-", 0},        {"32767", 32767}, {"32768", 0},
      {"-32768", -32768}, {"-32769", 0}, {"$3F8", 0x3F8}, {"$3f8", 0x3F8},  {"$", 0},
      {"$FFFF", -1},      {"$10000", 0}, {"$G", 0},       {"1a", 0},        {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(toInt(c.in), c.out) << "'" << c.in << "'";
}

TEST(ToLong, RuntimeConversion) {
  struct Case {
    std::string in;
    int32_t out;
  };
  // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {" 2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},           {"70000", 70000},  {"9 ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(toLong(c.in), c.out) << "'" << c.in << "'";
}

// The width is a minimum: 12345 in width 3 keeps its five digits.
TEST(NumberTexts, RightAlignedAndNeverCut) {
  EXPECT_EQ(intToText(42, 0).str(), "42");
  EXPECT_EQ(intToText(42, 5).str(), "   42");
  EXPECT_EQ(intToText(-42, 4).str(), " -42");
  EXPECT_EQ(intToText(12345, 3).str(), "12345");
  EXPECT_EQ(longToText(-2147483647 - 1, 0).str(), "-2147483648");
  EXPECT_EQ(longToText(7, 3).str(), "  7");
  EXPECT_EQ(twoDigits(0).str(), "00");
  EXPECT_EQ(twoDigits(7).str(), "07");
  EXPECT_EQ(twoDigits(10).str(), "10");
  EXPECT_EQ(twoDigits(123).str(), "123");
}

TEST(RealToText, NearestWholeNumber) {
  struct Case {
    double in;
    uint8_t width;
    std::string out;
  };
  // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. A small negative value that rounds
  // to zero shows no sign.
  const Case cases[] = {
      {2.4, 0, "2"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {-0.4, 0, "0"},
      {1234.6, 6, "  1235"},
      {0, 3, "  0"},
      {1e12, 0, "1000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(realToText(c.in, c.width).str(), c.out) << c.in;
}

TEST(SecondsUntil, WalksForwardAcrossMidnight) {
  struct Case {
    std::string from;
    std::string to;
    int32_t out;
  };
  // The answer is a whole number of minutes in seconds. From 12:00:30 to 12:01:00 is therefore 60,
  // not 30, and 23:59:59 is 1439 minutes after midnight with its 59 seconds left out. A target the
  // walk cannot meet gives kNoTimeReachable.
  const Case cases[] = {
      {"12:00:00", "12:00:00", 0},
      {"12:00:00", "12:01:00", 60},
      {"12:00:30", "12:01:00", 60},  // seconds come from the to-time
      {"23:59:10", "00:01:00", 120},
      {"12:00:00", "11:59:00", 1439 * 60},
      {"00:00:00", "23:59:59", 1439 * 60},
      {"10:59:00", "11:00:00", 60},
      {"12:00:00", "12:00", kNoTimeReachable},
      {"12:00:00", "", kNoTimeReachable},
      {"12:00:00", "25:00:00", kNoTimeReachable},  // no time of day: bounded walk
      {"xx:yy:zz", "00:00:00", 1440 * 60},         // reads as 00:00, one step to 00:01
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secondsUntil(c.from, c.to), c.out) << c.from << " -> " << c.to;
  }
}

// Owns the machine whose clock the time and date texts read; a test calls at() before it asks for
// one.
class ClockTexts : public ::testing::Test {
 protected:
  // A second call in one test replaces the machine, so the current-machine pointer has to be set
  // again each time or it would still name the destroyed one.
  void at(int year, int month, int day, int hour, int minute, int second) {
    machine_ = std::make_unique<pc::Machine>(
        std::make_unique<pc::ManualClock>(pc::localMs(year, month, day, hour, minute, second)));
    pc::setCurrentMachine(machine_.get());
  }
  // Runs before machine_ is destroyed, so the current-machine pointer does not outlive the
  // machine.
  void TearDown() override { pc::setCurrentMachine(nullptr); }
  std::unique_ptr<pc::Machine> machine_;
};

TEST_F(ClockTexts, TimeAndDateOfTheMachineClock) {
  at(1994, 3, 7, 9, 5, 2);
  EXPECT_EQ(timeHms().str(), "09:05:02");
  EXPECT_EQ(timeHm().str(), "09:05");
  EXPECT_EQ(dateMdy().str(), "03-07-94");
}

// The year is shown by its last two digits, so 2000 gives "00" with its zero kept.
TEST_F(ClockTexts, TwoDigitYearFrom2000) {
  at(2000, 12, 31, 23, 59, 59);
  EXPECT_EQ(dateMdy().str(), "12-31-00");
  at(2025, 1, 2, 0, 0, 0);
  EXPECT_EQ(dateMdy().str(), "01-02-25");
  EXPECT_EQ(timeHms().str(), "00:00:00");
}

}  // namespace
}  // namespace lx
