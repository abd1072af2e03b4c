// Listing output: cleaning, the three kinds of line, date headers, the file
// line's colours, number and mark, and the tables it fills.
#include <gtest/gtest.h>

#include "core/fixtures/lister_fixture.h"
#include "core/listing_output.h"

namespace lx {
namespace {

using test::fileLine;
using test::ListerFixture;
using test::testColour;
using test::visible;

TEST(CleanLine, TabsControlBytesCodesAndWidth) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\tb", "a        b"},                                           // a tab shows as 8 columns
      {std::string("x\x01y\x1Az\x1B!"), "x y z\x1B!"},                  // below 27 becomes a space
      {std::string(100, 'd'), std::string(78, 'd')},                    // 78 visible columns kept
      {"@X0F" + std::string(100, 'e'), "@X0F" + std::string(78, 'e')},  // codes take none
      {std::string(75, 'f') + "\tg", std::string(75, 'f') + std::string(8, ' ')},
      // What lies past the last kept column changes nothing; what lies on it does.
      {std::string(78, 'h') + "\x01i", std::string(78, 'h')},
      {std::string(78, 'p') + "@X0F", std::string(78, 'p')},
      {std::string(77, 'j') + "\x01", std::string(77, 'j') + " "},
      // An "@" that starts no code takes its column.
      {"k@m" + std::string(100, 'n'), "k@m" + std::string(75, 'n')},
      {"", ""},
  };
  for (const Case& c : cases) {
    ShortStr line(c.in);
    cleanLine(line, kStoredLineWidth);
    EXPECT_EQ(line.str(), c.out) << c.in;
  }
  // Other widths: width minus one columns are kept.
  struct WidthCase {
    uint8_t width;
    std::string in;
    std::string out;
  } widths[] = {{0, "abc", ""},
                {1, "abc", ""},
                {3, "abc", "ab"},
                {3,
                 "a\x02"
                 "c",
                 "a "}};
  for (const WidthCase& c : widths) {
    ShortStr line(c.in);
    cleanLine(line, c.width);
    EXPECT_EQ(line.str(), c.out) << "width " << int{c.width};
  }
}

TEST(DayNumber, YearsMonthsAndDays) {
  EXPECT_EQ(dayNumber(0, 1, 1), 1);
  EXPECT_EQ(dayNumber(1, 1, 1), 367);                        // year 0 has 366 days
  EXPECT_EQ(dayNumber(24, 3, 1) - dayNumber(24, 2, 28), 2);  // 29 February between
  EXPECT_EQ(dayNumber(23, 3, 1) - dayNumber(23, 2, 28), 1);
  EXPECT_EQ(dayNumber(5, 13, 0), dayNumber(6, 1, 0));  // a month above 12 counts all twelve
  EXPECT_EQ(dayNumber(5, 0, 3), dayNumber(5, 1, 3));   // month 0 counts none
}

class OutputTest : public ListerFixture {
 protected:
  OutputTest() { makeLister(); }
  std::vector<std::string> rows() const { return shownLines(); }
};

TEST_F(OutputTest, DateHeaderForms) {
  struct Case {
    int year, month, day;  // today
    const char* fileDate;
    const char* words;  // what stands between the brackets
    size_t dashes;
  } cases[] = {
      {2024, 5, 15, "05-15-24", " Today ", 48},
      {2024, 5, 15, "05-14-24", " Yesterday ", 44},
      {2024, 5, 1, "04-30-24", " Yesterday ", 44},     // across a month end
      {2024, 1, 1, "12-31-23", " Yesterday ", 44},     // across a year end
      {2024, 3, 1, "02-29-24", " Yesterday ", 44},     // across 29 February
      {2024, 3, 1, "02-28-24", "   2 days old ", 41},  // 1 March of a leap year
      {2024, 5, 15, "05-12-24", "   3 days old ", 41},
      {2024, 5, 15, "05-20-24", "  -5 days old ", 41},  // a date later than today
      {1999, 12, 31, "12-30-99", " Yesterday ", 44},
  };
  for (const Case& c : cases) {
    setToday(c.year, c.month, c.day);
    io_.clearCalls();
    lister().state.previousDate = ShortStr();
    lister().state.rowCount = 3;
    writeDateHeader(lister(), fileLine("A.ZIP", c.fileDate));
    const std::string row = visible(io_.printed());
    const std::string expected = std::string("[-[") + c.words + "]" + std::string(c.dashes, '-') +
                                 "[Date: " + c.fileDate + "]-]\n";
    EXPECT_EQ(row, expected) << c.fileDate;
    EXPECT_EQ(row.size(), 78u);  // 77 columns and the line end
    EXPECT_EQ(lister().state.rowCount, 4);
  }
}

TEST_F(OutputTest, DateHeaderColoursAndDigits) {
  writeDateHeader(lister(), fileLine("A.ZIP", "05-12-24"));
  const auto& calls = io_.calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls.front().text, testColour(8));
  EXPECT_EQ(calls.back().text, testColour(8));
  EXPECT_NE(calls[1].text.find(testColour(7) + "   3" + testColour(6) + " days old "),
            std::string::npos);
  EXPECT_EQ(lister().state.previousDate, "051224");
}

TEST_F(OutputTest, HeaderOnlyWhenDueAndValid) {
  writeDateHeader(lister(), fileLine("A.ZIP", "05-12-24"));
  writeDateHeader(lister(), fileLine("B.ZIP", "05-12-24"));  // same date: no header
  writeDateHeader(lister(), "SHORT.ZIP");                    // no digit in column 24
  writeDateHeader(lister(), fileLine("C.ZIP", "x5-12-24"));
  lister().state.quitRequested = true;
  writeDateHeader(lister(), fileLine("D.ZIP", "01-01-24"));
  EXPECT_EQ(io_.countOf(test::FakeDoorIo::Op::WriteLine), 1u);
  lister().state.quitRequested = false;
  lister().state.previousDate = ShortStr();  // a restarted listing: the header again
  writeDateHeader(lister(), fileLine("B.ZIP", "05-12-24"));
  EXPECT_EQ(io_.countOf(test::FakeDoorIo::Op::WriteLine), 2u);
}

TEST_F(OutputTest, FileLineColoursNumberAndMark) {
  lister().state.previousDate = "051524";
  lister().flags.flagString = "FOO.ZIP ";
  lister().state.fileNumber = 6;
  writeEntryLine(lister(), fileLine("FOO.ZIP", "05-15-24", "Nice file"), PassKind::WholeRecord);
  ASSERT_EQ(io_.calls().size(), 1u);
  const std::string c2 = testColour(2), c3 = testColour(3), c4 = testColour(4), c5 = testColour(5);
  EXPECT_EQ(io_.calls()[0].text, c2 + "FOO.ZIP     \xFE" + c4 + "#07 " + c3 + "  12345 " + c4 +
                                     "05-15-24 " + c5 + "Nice file@X07");
  const std::string shown = visible(io_.calls()[0].text);
  EXPECT_EQ(shown.find("Nice"), 34u);  // the description starts in column 35

  io_.clearCalls();
  lister().flags.flagString = ShortStr();
  writeEntryLine(lister(), fileLine("FOO.ZIP", "05-15-24"), PassKind::NewestRecord);
  EXPECT_EQ(visible(io_.calls()[0].text).substr(0, 17), "FOO.ZIP      #08 ");
  EXPECT_EQ(lister().state.rowCount, 5);
}

TEST_F(OutputTest, ShortFileLinesGetWhatTheyReach) {
  lister().state.previousDate = "xxxxxx";
  writeFileLine(lister(), "SHORT.ZIP");
  writeFileLine(lister(), "THIRTEENCHARS");
  ASSERT_EQ(io_.calls().size(), 2u);
  EXPECT_EQ(io_.calls()[0].text, testColour(2) + "SHORT.ZIP@X07");
  EXPECT_EQ(io_.calls()[1].text, testColour(2) + "THIRTEENCHAR " + testColour(4) + "#00 @X07");

  // Of the gap after the size, column 22 is left out and column 23 kept.
  const std::string head = testColour(2) + "NAME.ZIP     " + testColour(4) + "#00 " + testColour(3);
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"NAME.ZIP      1234567", head + "1234567@X07"},
      {"NAME.ZIP      1234567x", head + "1234567@X07"},
      {"NAME.ZIP      1234567xy", head + "1234567y@X07"},
  };
  for (const Case& c : cases) {
    io_.clearCalls();
    writeFileLine(lister(), ShortStr(c.line));
    ASSERT_EQ(io_.calls().size(), 1u);
    EXPECT_EQ(io_.calls()[0].text, c.out) << c.line;
  }
}

TEST_F(OutputTest, LineKindsPerPass) {
  const std::string cont = std::string(33, ' ') + "more text";
  const std::string other = "Some heading text without a gap";
  const std::string c1 = testColour(1);
  struct Case {
    std::string line;
    PassKind pass;
    std::string written;
  } cases[] = {
      {cont, PassKind::NewestRecord,
       std::string(34, ' ') + c1 + "more text" + std::string(36, ' ')},
      {cont, PassKind::WholeRecord, " " + c1 + cont},
      {cont, PassKind::EndOfList, " " + c1 + cont},
      {"", PassKind::EndOfList, " " + c1},
      {other, PassKind::NewestRecord, std::string(32, ' ') + c1 + other + std::string(14, ' ')},
      {other, PassKind::WholeRecord, std::string(32, ' ') + c1 + other + std::string(14, ' ')},
  };
  for (const Case& c : cases) {
    io_.clearCalls();
    writeEntryLine(lister(), c.line, c.pass);
    ASSERT_EQ(io_.calls().size(), 1u) << c.line;
    EXPECT_EQ(io_.calls()[0].text, c.written) << c.line;
  }
  EXPECT_EQ(lister().state.fileNumber, 0);
  // The end-of-list pass takes every line without a leading space as a file.
  writeEntryLine(lister(), other, PassKind::EndOfList);
  EXPECT_EQ(lister().state.fileNumber, 1);
}

TEST_F(OutputTest, HundredCharacterContinuationInTheNewestPass) {
  ShortStr line(std::string(33, ' ') + std::string(67, 'w'));
  cleanLine(line, kStoredLineWidth);
  EXPECT_EQ(line.length(), 78u);
  writeEntryLine(lister(), line, PassKind::NewestRecord);
  EXPECT_EQ(visible(io_.calls()[0].text), std::string(34, ' ') + std::string(45, 'w'));
}

// What uploaders wrote goes out by the list path, so the kit lets none of
// its codes act; the header words and colours around it are the door's own.
TEST_F(OutputTest, ListTextGoesOutByTheListPath) {
  const std::string cont = std::string(33, ' ') + "@HANGUP@ more";
  const std::string other = "@PAUSE@ heading without a gap";
  const std::string file = fileLine("@CLS@.ZIP", "05-15-24", "@DELAY@ description");
  struct Case {
    std::string line;
    PassKind pass;
  } cases[] = {
      {cont, PassKind::NewestRecord}, {cont, PassKind::WholeRecord},
      {cont, PassKind::EndOfList},    {other, PassKind::NewestRecord},
      {file, PassKind::NewestRecord}, {file, PassKind::WholeRecord},
      {file, PassKind::EndOfList},
  };
  for (const Case& c : cases) {
    io_.clearCalls();
    lister().state.previousDate = ShortStr();  // a header is due before a file line
    writeEntryLine(lister(), c.line, c.pass);
    size_t lines = 0;
    for (const auto& call : io_.calls()) {
      if (call.op != test::FakeDoorIo::Op::WriteLine) continue;
      ++lines;
      EXPECT_TRUE(call.listText) << visible(call.text);
    }
    EXPECT_EQ(lines, c.line == file ? 2u : 1u) << c.line;
  }
}

TEST_F(OutputTest, FileLinesFillShownFilesAndTagBuffer) {
  lister().state.currentArea = 2;
  io_.drop.setCurrentConference(3);
  for (int i = 1; i <= 51; ++i) {
    writeEntryLine(lister(), fileLine("F" + std::to_string(i) + ".ZIP", "05-15-24"),
                   PassKind::WholeRecord);
  }
  EXPECT_EQ(lister().state.fileNumber, 1);
  const NumberedFile& first = lister().state.shownFiles[1];
  EXPECT_EQ(first.path, "C:\\FILES\\C3_A2\\F51.ZIP     ");
  EXPECT_EQ(first.conference, 3);
  EXPECT_EQ(lister().state.shownFiles[50].path, "C:\\FILES\\C3_A2\\F50.ZIP     ");
  EXPECT_EQ(shownFileNames().back(), "F51.ZIP");
  EXPECT_NE(shownLines().back().find("#01"), std::string::npos);

  // The buffer keeps the last 50 file lines, oldest first.
  const TagBuffer& tags = lister().state.tagBuffer;
  EXPECT_EQ(tags.count(), 50);
  EXPECT_EQ(tags.entry(1).name, "F2.ZIP      ");
  EXPECT_EQ(tags.entry(50).name, "F51.ZIP     ");
  EXPECT_EQ(tags.entry(50).row, lister().state.rowCount);
  clearTagBuffer(lister());
  EXPECT_TRUE(lister().state.tagBuffer.empty());
}

}  // namespace
}  // namespace lx
