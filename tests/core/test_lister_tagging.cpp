// The tagging screen: the three bars, moving with wrap, tagging and
// untagging, and the names joining the flag list on leaving.
#include <gtest/gtest.h>

#include "core/fixtures/lister_fixture.h"
#include "core/prompt.h"
#include "core/tag_screen.h"

namespace lx {
namespace {

using test::FakeDoorIo;
using test::ListerFixture;
using test::testColour;
using test::visible;

// Drives the tagging screen with queued keys and reads the result back from the fake's record of
// cursor moves and writes. Three entries stand at rows 5 to 7 with the bar at row 9, so the moves
// between them can be counted. tag() runs the screen once and returns the row count it leaves; its
// keys must end with one that leaves the screen. bar() and highlighted() search the whole record,
// so it is cleared before a second run is examined.
class TaggingTest : public ListerFixture {
 protected:
  static constexpr int16_t kBarRow = 9;

  TaggingTest() {
    makeLister();
    TagBuffer& tags = lister().state.tagBuffer;
    // Names fill 12 columns and a thirteenth holds the tag mark or a space, which is why the
    // cursor goes back 13 after a name is written.
    tags.add("A.ZIP       ", 5);
    tags.add("B.ZIP       ", 6);
    tags.add("C.ZIP       ", 7);
  }
  int16_t tag(const std::string& keys) {
    io_.queueKeys(keys);
    int16_t rows = kBarRow;
    runTagging(lister(), rows);
    return rows;
  }
  // The bar as written, its parts together.
  std::string bar() const {
    std::string text;
    for (const auto& call : io_.calls()) {
      // The bar goes out in several parts, then the cursor returns over its 77 columns. Stopping
      // there keeps the names written afterwards out of the text.
      if (call.op == FakeDoorIo::Op::CursorLeft && call.count == 77) break;
      if (call.op == FakeDoorIo::Op::WriteText) text += visible(call.text);
    }
    return text;
  }
  // The names highlighted, in order.
  std::vector<std::string> highlighted() const {
    std::vector<std::string> names;
    for (const auto& call : io_.calls()) {
      if (call.op == FakeDoorIo::Op::WriteText && call.text.rfind(testColour(14), 0) == 0) {
        names.push_back(call.text.substr(4));
      }
    }
    return names;
  }
};

TEST_F(TaggingTest, BarsAreSeventySevenColumns) {
  struct Case {
    ScanMode mode;
    bool nonstop;
    std::string bar;
  } cases[] = {
      {ScanMode::Screen, false, "[--Tag-[SPACE]--Select-[\x1F/\x1E]" + std::string(48, '-') + "]"},
      {ScanMode::FileId, false, "[--Tag-[SPACE]--Select-[\x1F/\x1E]" + std::string(48, '-') + "]"},
      {ScanMode::Line, false,
       "[             ]--Line-tagging-[\x1F/\x1E]-Quit-[ENTER]" + std::string(28, '-') + "]"},
      {ScanMode::Line, true,
       "[             ]-Nonstop-tagging-[+/-]-Tag-[SPACE]-Quit-[ENTER]" + std::string(14, '-') +
           "]"},
  };
  for (const Case& c : cases) {
    io_.clearCalls();
    lister().state.scanMode = c.mode;
    lister().state.nonstop = c.nonstop;
    const int16_t rows = tag("\r");
    EXPECT_EQ(bar(), c.bar);
    EXPECT_EQ(bar().size(), 77u);
    // A tag line takes a row of its own for the time of the screen; leaving
    // takes one off in every style.
    EXPECT_EQ(rows, c.mode == ScanMode::Line ? kBarRow : kBarRow - 1);
  }
  // The calls were cleared before each case, so this counts the last bar alone, taken away column
  // by column.
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::EraseLeft), 77u);
}

TEST_F(TaggingTest, ScreenTaggingWritesOverTheListLine) {
  tag(" \r");
  const std::string log = io_.log();
  const std::string c2 = testColour(2), c14 = testColour(14);
  // Row 9 less row 5 gives the 4 rows up. The space does not move on: A is rewritten in the plain
  // colour, then highlighted again with its mark.
  EXPECT_NE(log.find("up(4)\nT(" + c14 + "A.ZIP        )\nleft(13)\nT(" + c2 +
                     "A.ZIP        )\nleft(13)\ndown(4)\nup(4)\nT(" + c14 + "A.ZIP       \xFE)"),
            std::string::npos)
      << log;
  // The names are what uploaders wrote: they go out by the list path.
  size_t names = 0;
  for (const auto& call : io_.calls()) {
    if (call.op == FakeDoorIo::Op::WriteText && call.text.find(".ZIP") != std::string::npos) {
      ++names;
      EXPECT_TRUE(call.listText) << visible(call.text);
    }
  }
  EXPECT_GE(names, 4u);
}

TEST_F(TaggingTest, MovingWrapsAtBothEnds) {
  tag("-+++\r");
  EXPECT_EQ(highlighted(),
            (std::vector<std::string>{"A.ZIP        ", "C.ZIP        ", "A.ZIP        ",
                                      "B.ZIP        ", "C.ZIP        "}));
  // The second run opens at A again although the first left at C, so the selection is not kept.
  io_.clearCalls();
  io_.queueArrow(ArrowKey::Up);
  io_.queueArrow(ArrowKey::Down, 255);
  io_.queueKeys("\r");
  int16_t rows = kBarRow;
  runTagging(lister(), rows);
  EXPECT_EQ(highlighted(),
            (std::vector<std::string>{"A.ZIP        ", "C.ZIP        ", "A.ZIP        "}));
}

TEST_F(TaggingTest, TaggedNamesJoinTheFlagList) {
  lister().flags.flagString = "OLD.ZIP ";
  io_.drop.setCurrentConference(2);
  const int16_t rows = tag(" - q");  // A, then C; a lower-case q leaves
  EXPECT_EQ(rows, kBarRow - 1);
  // Names are put in front of the string one by one, A and then C, while the array takes them in
  // that order from index 0. OLD.ZIP was just in the string, so the index ends at 2.
  EXPECT_EQ(lister().flags.flagString, "C.ZIP A.ZIP OLD.ZIP ");
  EXPECT_EQ(lister().flags.flagFileNames[0].name, "A.ZIP");
  EXPECT_EQ(lister().flags.flagFileNames[1].name, "C.ZIP");
  EXPECT_EQ(lister().flags.flagFileNames[1].conference, 2);
  EXPECT_EQ(lister().flags.flagFileIndex, 2);
}

TEST_F(TaggingTest, UntaggingAFlaggedFileUnflagsIt) {
  lister().flags.flagString = "X.ZIP A.ZIP ";
  tag(" \r");  // A shows as tagged; the space untags it
  EXPECT_EQ(highlighted().front(), "A.ZIP       \xFE");
  EXPECT_EQ(lister().flags.flagString, "X.ZIP ");
  EXPECT_EQ(lister().flags.flagFileIndex, 0);
}

TEST_F(TaggingTest, TagLineShowsNamesInTheBracket) {
  lister().state.scanMode = ScanMode::Line;
  tag("+\r");
  const std::string log = io_.log();
  // The step right passes the bar's opening bracket. B is written over A in the same columns, so A
  // is not first restored to the plain colour as it is on the list.
  EXPECT_NE(log.find("right(1)\nT(" + testColour(14) + "A.ZIP        )\nleft(13)\nleft(13)\n" +
                     "right(1)\nT(" + testColour(14) + "B.ZIP        )"),
            std::string::npos)
      << log;
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::CursorUp), 0u);
}

TEST_F(TaggingTest, EmptyBufferDuringNonstop) {
  lister().state.tagBuffer.clear();
  lister().state.nonstop = true;
  // With no entries, moving and tagging must do nothing rather than reach for one.
  tag(" -+ \r");
  EXPECT_TRUE(lister().flags.flagString.empty());
  EXPECT_EQ(lister().flags.flagFileIndex, 0);
}

TEST_F(TaggingTest, PromptOpensItOnlyWithinReach) {
  setLinesPerPage(24);
  lister().state.rowCount = 28;  // the bar makes it 29: past the screen + 4
  io_.queueKeys("TY");
  runPrompt(lister());
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::EraseLeft), 0u);
  EXPECT_TRUE(lister().state.tagBuffer.empty());  // emptied as the prompt ended
  lister().state.tagBuffer.add("A.ZIP       ", 20);
  // The bar makes it 28, exactly the screen's 24 rows plus 4, so T opens the screen; Enter leaves
  // it and Y answers the prompt.
  lister().state.rowCount = 27;
  io_.queueKeys("T\rY");
  runPrompt(lister());
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::EraseLeft), 77u);
  EXPECT_TRUE(lister().state.rescanRequested);
}

}  // namespace
}  // namespace lx
