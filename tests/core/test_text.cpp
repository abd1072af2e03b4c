/*
 * Covers the helpers that cut words and file names out of a line and those that pad numbers and
 * coloured text. The word tests set two rules side by side: wordOfList splits at commas too and
 * skips leading spaces, while wordAt splits at spaces and keeps the leading ones with word 1.
 * Inputs and expected texts stand in tables, and the printed input names the failing case.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace lx {
namespace {

struct WordCase {
  std::string in;
  uint8_t n;
  std::string out;
};

TEST(WordOfList, SpacesAndCommasSeparate) {
  // A comma separates only after a word has begun: "X , Y" gives Y as word 2, but in ",X" the
  // comma stays part of word 1.
  const WordCase cases[] = {
      {"A.ZIP, B.ZIP  C.ZIP", 1, "A.ZIP"},
      {"A.ZIP, B.ZIP  C.ZIP", 2, "B.ZIP"},
      {"A.ZIP, B.ZIP  C.ZIP", 3, "C.ZIP"},
      {"A.ZIP, B.ZIP  C.ZIP", 4, ""},
      {"  X,,,Y", 2, "Y"},
      {"X , Y", 2, "Y"},
      {",X", 1, ",X"},
      {"   ", 1, " "},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wordOfList(c.in, c.n).str(), c.out) << "'" << c.in << "' " << int(c.n);
  }
}

TEST(WordAt, LeadingSpacesBelongToTheFirstWord) {
  // Later runs of spaces are skipped whole, so word 2 of "  one   two" has no space before it. A
  // word past the last one is empty.
  const WordCase cases[] = {
      {" A B", 1, " A"},
      {" A B", 2, "B"},
      {"  one   two", 1, "  one"},
      {"  one   two", 2, "two"},
      {"  one   two", 3, ""},
      {"CONF_FILEPATH     1 C:\\FILES", 2, "1"},
      {"CONF_FILEPATH     1 C:\\FILES", 3, "C:\\FILES"},
      {"x 1 y C:\\CONF", 4, "C:\\CONF"},
      {"x 1 y", 4, ""},
      {"a,b c", 1, "a,b"},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wordAt(c.in, c.n).str(), c.out) << "'" << c.in << "' " << int(c.n);
  }
}

TEST(FirstWord, UpToTheFirstSpace) {
  EXPECT_EQ(firstWord("FILE.ZIP rest").str(), "FILE.ZIP");
  EXPECT_EQ(firstWord("FILE.ZIP").str(), "FILE.ZIP");
  EXPECT_EQ(firstWord(" lead").str(), "");
  EXPECT_EQ(firstWord("").str(), "");
}

TEST(NameWithExt, DropsDriveAndDirectory) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\FILES\\UP\\NEW.ZIP", "NEW.ZIP"},
      {"C:NEW.ZIP", "NEW.ZIP"},
      {"NEW.ZIP", "NEW.ZIP"},
      {"C:\\FILES\\", ""},
      {"A:\\X\\B:C.TXT", "C.TXT"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(nameWithExt(in).str(), out) << in;
}

TEST(ZeroPad, FillsWithZerosNeverCuts) {
  EXPECT_EQ(zeroPad2(5).str(), "05");
  EXPECT_EQ(zeroPad2(0).str(), "00");
  EXPECT_EQ(zeroPad2(50).str(), "50");
  EXPECT_EQ(zeroPad2(123).str(), "123");
  EXPECT_EQ(zeroPad3(7).str(), "007");
  EXPECT_EQ(zeroPad3(42).str(), "042");
  EXPECT_EQ(zeroPad3(1234).str(), "1234");
  // A sign is a character like any other; the longest number fits whole.
  EXPECT_EQ(zeroPad3(-5).str(), "0-5");
  // The lowest 32-bit value has eleven characters with its sign, and none may be lost.
  EXPECT_EQ(zeroPad2(-2147483647 - 1).str(), "-2147483648");
}

TEST(PadCoded, EveryAtWidensByFour) {
  struct Case {
    std::string in;
    uint8_t width;
    Pad pad;
    std::string out;
  };
  // Each "@" adds four places to the width. "@X0Fabc" at width 5 gets 9 places and fills 7, so two
  // spaces follow; "a@b" at width 2 gets 6 and needs three.
  const Case cases[] = {
      {"@X0Fabc", 5, Pad::Yes, "@X0Fabc  "},
      {"@X0Fabcdefgh", 5, Pad::Yes, "@X0Fabcde"},
      {"@X0Fabc", 5, Pad::No, "@X0Fabc"},
      {"a@b", 2, Pad::Yes, "a@b   "},  // any "@" counts, code or not
      {"abc", 5, Pad::Yes, "abc  "},
  };
  for (const auto& c : cases) EXPECT_EQ(padCoded(c.in, c.width, c.pad).str(), c.out) << c.in;
}

TEST(PadCoded, WidthIsCappedAtTheLongestText) {
  std::string many(100, '@');
  // 100 signs would widen 200 to 600, which has to stop at 255.
  EXPECT_EQ(padCoded(many, 200, Pad::Yes).length(), 255u);
}

}  // namespace
}  // namespace lx
