// The prompt bar and its commands, flagging by name or number, and the
// conference changes with the access file.
#include <gtest/gtest.h>

#include "core/conference_change.h"
#include "core/fixtures/lister_fixture.h"
#include "core/prompt.h"

namespace lx {
namespace {

using test::FakeDoorIo;
using test::fileLine;
using test::kBarFirstPart;
using test::kBarText;
using test::ListerFixture;
using test::testColour;
using test::visible;

// Starts each test inside an open list of conference 1, with a one-entry DIR2.TXT in each of the
// three conferences, so that a conference change finds a newest list to open. Tests alter this
// state or remove files, then run the prompt.
class PromptTest : public ListerFixture {
 protected:
  // Ten differs from the 1 and 3 that a restarted screen leaves in rowCount, so a count that goes
  // on to 11 can be told from one that was reset.
  static constexpr int16_t kRows = 10;

  PromptTest() {
    makeLister();
    // Five whole records: a list for the jumps to move in.
    writeFile("BBS/CONF1/DIR1.TXT", std::string(5000, 'x'));
    // 5000 bytes make five records of 1000, the upper bound that the jump tests run into.
    openList("BBS/CONF1/DIR1.TXT");
    for (int c = 1; c <= 3; ++c) {
      writeFile("BBS/CONF" + std::to_string(c) + "/DIR2.TXT",
                fileLine("C" + std::to_string(c) + ".ZIP", "05-15-24") + "\r\n");
    }
    // Record 2 leaves room both ways: one step older gives 3, and a jump to newer entries ends at
    // 0.
    lister().state.recordsRead = 2;
    lister().state.rowCount = kRows;
    lister().state.rescanRequested = false;
    lister().state.currentArea = 2;
  }
  ListingState& st() { return lister().state; }
  // The keys must be queued before the prompt runs, since it takes them from the queue. A command
  // that comes back to the bar, such as M or F, needs a further key to leave it.
  void prompt(const std::string& keys) {
    io_.queueKeys(keys);
    runPrompt(lister());
  }
  // The bar's visible text, as last written (its eight parts together).
  std::string lastBar() const {
    std::string bar;
    for (const auto& call : io_.calls()) {
      if (call.op != FakeDoorIo::Op::WriteText) continue;
      std::string text = visible(call.text);
      // Each new first part drops what was collected, so the bar written last remains.
      if (text.starts_with(kBarFirstPart)) bar.clear();
      bar += text;
    }
    // Text written after the bar, such as a question or a clear-screen code, is collected as well;
    // the cut at 77 columns takes it off.
    return bar.substr(0, 77);
  }
};

// One command and the whole state expected after it. Fields that a command should leave alone are
// checked too, so a side effect on another flag shows up.
struct KeyCase {
  std::string keys;  // the command, then what its follow-up screens need
  // 1 means a fresh page, 3 a restarted screen with its title, and kRows + 1 a listing that goes
  // on below the row it had reached.
  int16_t rowCount;
  bool quit, nonstop, rescan, older, newer;
  int32_t recordsRead;
};

TEST_F(PromptTest, EveryCommandKey) {
  const KeyCase cases[] = {
      {"N", 1, true, false, false, false, false, 2},
      {"n", 1, true, false, false, false, false, 2},
      {"Q", 1, true, false, false, false, false, 2},
      {"q", 1, true, false, false, false, false, 2},
      {"+", 3, false, false, false, true, false, 3},
      {"-", 3, false, false, true, false, true, 0},
      {"S", kRows + 1, false, true, false, false, false, 2},
      {"s", kRows + 1, false, true, false, false, false, 2},
      {"Y", 1, false, false, false, false, false, 2},
      {"y", 1, false, false, false, false, false, 2},
      {"Z", 1, false, false, false, false, false, 2},
      {"\x1B", 1, false, false, false, false, false, 2},
      {"4", 1, false, false, false, false, false, 2},  // a conference the access file lacks
      {"?ab", kRows + 1, false, false, false, false, false, 2},
      {"MY", 1, false, false, true, false, false, 2},
      {"mY", 1, false, false, true, false, false, 2},
      {"TY", 1, false, false, true, false, false, 2},  // an empty tag buffer: no tagging
      {"tY", 1, false, false, true, false, false, 2},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.keys);
    io_.clearCalls();
    // A new lister for each case keeps flags such as quitRequested or nonstop from reaching the
    // next one. It also discards the constructor's values, which is why they are set again below.
    makeLister();
    openList("BBS/CONF1/DIR1.TXT");
    st().recordsRead = 2;
    st().rowCount = kRows;
    st().rescanRequested = false;
    prompt(c.keys);
    // An empty queue shows that the command took its follow-up keys: in "MY" the M returns to the
    // bar and the Y then leaves it.
    EXPECT_EQ(io_.keysLeft(), 0u);
    EXPECT_EQ(st().rowCount, c.rowCount);
    EXPECT_EQ(st().quitRequested, c.quit);
    EXPECT_EQ(st().nonstop, c.nonstop);
    EXPECT_EQ(st().rescanRequested, c.rescan);
    EXPECT_EQ(st().jumpOlder, c.older);
    EXPECT_EQ(st().jumpNewer, c.newer);
    EXPECT_EQ(st().recordsRead, c.recordsRead);
    EXPECT_EQ(io_.drop.currentConference(), 1);
  }
}

// Down acts as "+", Up as "-", Right as "*" and Left as "/". The steps share one lister, so the
// conference goes 1, 2, 3, 2, 1 and each check depends on the step before.
TEST_F(PromptTest, CursorKeysAreTheJumpAndConferenceCommands) {
  io_.queueArrow(ArrowKey::Down);
  runPrompt(lister());
  EXPECT_TRUE(st().jumpOlder);
  io_.queueArrow(ArrowKey::Up, 255);
  runPrompt(lister());
  EXPECT_TRUE(st().jumpNewer);
  io_.queueArrow(ArrowKey::Right);
  runPrompt(lister());
  EXPECT_EQ(io_.drop.currentConference(), 2);
  prompt("*");
  EXPECT_EQ(io_.drop.currentConference(), 3);
  io_.queueArrow(ArrowKey::Left);
  runPrompt(lister());
  EXPECT_EQ(io_.drop.currentConference(), 2);
  prompt("/");
  EXPECT_EQ(io_.drop.currentConference(), 1);
}

// recordsRead counts back from the newest entry and stays between 0 and the number of whole
// records. A value already beyond the end, such as 6 of 5, is pulled back to 5 and not raised.
TEST_F(PromptTest, JumpBounds) {
  st().recordsRead = 0;
  prompt("-");
  EXPECT_EQ(st().recordsRead, 0);
  st().recordsRead = 5;  // the list's whole records
  prompt("+");
  EXPECT_EQ(st().recordsRead, 5);
  st().recordsRead = 6;  // past its start
  prompt("+");
  EXPECT_EQ(st().recordsRead, 5);
  st().recordsRead = 20;
  // With 50 lines the step is 5 + 4000 div 1000 = 9 records, so 20 becomes 11.
  setLinesPerPage(50);  // 5 + 50 * 80 div 1000 records back
  prompt("-");
  EXPECT_EQ(st().recordsRead, 11);
}

TEST_F(PromptTest, JumpsRestartTheScreen) {
  // A date is set first, so the check at the end proves that the jump cleared it. With
  // previousDate empty, the next file line gets its date header again.
  st().previousDate = "051524";
  prompt("+");
  const std::string log = io_.log();
  EXPECT_NE(log.find("T(@CLS@)"), std::string::npos);
  EXPECT_NE(log.find("Velora LX 3.8"), std::string::npos);
  EXPECT_TRUE(st().previousDate.empty());
}

TEST_F(PromptTest, BarAndItsErasure) {
  // A one-digit percentage is padded to two columns and the conference to three digits, which
  // keeps the bar's width the same: 7 shows as " 7%" and 12 as "012".
  st().percentRead = 7;
  io_.drop.setCurrentConference(12);
  prompt("Y");
  EXPECT_EQ(lastBar(), std::string(kBarText) + " 7%]-Mode[SC][012]]");
  const auto& calls = io_.calls();
  ASSERT_GE(calls.size(), 4u);
  // Eight parts, back to the bar's start, then blanked after the key.
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::WriteText), 8u);
  // Index 8 is the first call after the eight parts, so the cursor goes back before the key is
  // read.
  EXPECT_EQ(calls[8].op, FakeDoorIo::Op::CursorLeft);
  EXPECT_EQ(calls[8].count, 78);
  const size_t n = calls.size();
  // The last three calls are the erasure: back to the start, 78 blanks over the bar, and back
  // again, so that the next line begins in the first column.
  EXPECT_EQ(calls[n - 3].op, FakeDoorIo::Op::CursorLeft);
  EXPECT_EQ(calls[n - 2].text, std::string(78, ' '));
  EXPECT_EQ(calls[n - 1].op, FakeDoorIo::Op::CursorLeft);
  // The bar's colours: the values in colour 11.
  EXPECT_NE(calls[6].text.find(testColour(11) + " 7%"), std::string::npos);
}

TEST_F(PromptTest, ModeThreeTimesKeepsTheBarOnItsRow) {
  // Three presses of M lead through the modes back to Screen. The bar is written once at first and
  // once after each M, four times in all, yet the row count rises by just one, so the redrawn bars
  // add no rows.
  prompt("MMM?ab");
  EXPECT_EQ(st().scanMode, ScanMode::Screen);
  EXPECT_EQ(st().rowCount, kRows + 1);
  EXPECT_EQ(barsWritten(), 4u);
  EXPECT_NE(lastBar().find("Mode[SC]"), std::string::npos);
}

TEST_F(PromptTest, ColourToggle) {
  // Switching off keeps the codes in savedColours and empties the active table, so output code can
  // go on inserting colours[...] without a test. The second press brings the codes back.
  prompt("X");
  EXPECT_FALSE(st().colourOn);
  EXPECT_TRUE(st().colours[Colour::Words].empty());
  EXPECT_EQ(st().savedColours[Colour::Words], testColour(6));
  // The calls are cleared here so that index 0 is the first part of the next bar, which is written
  // before the "x" is read and thus still without colours.
  io_.clearCalls();
  prompt("x");
  EXPECT_TRUE(st().colourOn);
  EXPECT_EQ(st().colours[Colour::Values], testColour(11));
  // The bar written while colours were off carries no codes.
  EXPECT_EQ(io_.calls()[0].text, kBarFirstPart);
}

// ---- flag by name or number ----

struct FlagCase {
  const char* answer;
  const char* flagString;  // after the command (upper-cased)
  // The names in the filled slots, in order. They keep the case in which they were typed, unlike
  // flagString.
  std::vector<std::string> slots;
};

// A lone "c" clears flagString, but "C X.ZIP" flags a file named C. A number stands for a shown
// file: 3 becomes BAR.ZIP, while 51, -2 and 7 match none and are dropped. 0 is taken as a name.
TEST_F(PromptTest, FlagAnswers) {
  const FlagCase cases[] = {
      {"c", "", {}},
      {"C", "", {}},
      {"C X.ZIP", "OLD.ZIP C X.ZIP ", {"C", "X.ZIP"}},
      {"3, foo.zip", "OLD.ZIP BAR.ZIP FOO.ZIP ", {"BAR.ZIP", "foo.zip"}},
      {"", "OLD.ZIP ", {}},
      {"*.gif 0", "OLD.ZIP *.GIF 0 ", {"*.gif", "0"}},
      {"51 -2 7", "OLD.ZIP ", {}},  // no file shown with these numbers
      {"  ,  ", "OLD.ZIP ", {}},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.answer);
    io_.clearCalls();
    makeLister();
    // The stored path has a directory and trailing blanks; the answer "3" must yield the bare name
    // without either.
    st().shownFiles[3] = {"C:\\FILES\\C1_A2\\BAR.ZIP     ", 1};
    // The lower case shows that names flagged earlier are upper-cased as well, even when the
    // answer adds nothing.
    lister().flags.flagString = "old.zip ";
    // The line answers the question that F asks. Y is then needed for the bar that comes back,
    // which makes two bars in all.
    io_.queueLine(c.answer);
    prompt("FY");
    EXPECT_EQ(lister().flags.flagString, c.flagString);
    std::vector<std::string> slots;
    for (const FlagSlot& s : lister().flags.flagFileNames) {
      if (!s.name.empty()) slots.push_back(s.name.str());
    }
    EXPECT_EQ(slots, c.slots);
    EXPECT_TRUE(st().rescanRequested);
    EXPECT_EQ(barsWritten(), 2u);
  }
}

TEST_F(PromptTest, FlagPromptShowsTheFlaggedNamesAndCountsItsRows) {
  // 85 characters wrap on an 80-column screen, so this one line of names has to count as two rows.
  lister().flags.flagString = ShortStr(std::string(85, 'A'));
  io_.queueLine("");
  prompt("fY");
  const std::string log = io_.log();
  EXPECT_NE(log.find("L()\nR(" + std::string(85, 'A') + ")\nL()\n"), std::string::npos);
  EXPECT_NE(log.find("T(" + testColour(6) + "Files to flag: (" + testColour(7) + "C" +
                     testColour(6) + ")lear, Enter=none:)\nreadLine(255)="),
            std::string::npos);
  // bar, 85 div 80 + 1, the question, the bar again; then "Y".
  EXPECT_EQ(st().rowCount, 1);
}

// ---- conference changes ----

TEST_F(PromptTest, PreviousFromConferenceOneGoesToTheLastListed) {
  // Conferences 1 and 3 are listed. The keyword may be in either case, and the comment line
  // between them counts for nothing.
  writeFile("BBS/INFO/ABC.NFO", "CONFERENCE 1\r\n; a comment\r\nconference 3\r\n");
  prompt("/");
  EXPECT_EQ(io_.drop.currentConference(), 3);
  EXPECT_EQ(io_.drop.conferenceDirectory(), "C:\\BBS\\CONF3");
  // A conference change opens the newest list there, area 2, and begins at its newest entry:
  // recordsRead 0 with jumpNewer set.
  EXPECT_EQ(st().currentArea, 2);
  EXPECT_EQ(st().recordsRead, 0);
  EXPECT_TRUE(st().jumpNewer);
  EXPECT_TRUE(st().rescanRequested);
  EXPECT_EQ(st().rowCount, 3);
  prompt("/");  // conference 2 is not listed: skipped
  EXPECT_EQ(io_.drop.currentConference(), 1);
  prompt("*");
  EXPECT_EQ(io_.drop.currentConference(), 3);
}

TEST_F(PromptTest, StepsFromAConferenceAboveTheLastListed) {
  // The walk wraps at the conference on the last line, here 2, although 3 is listed as well. Going
  // down from 5 still finds 3, because each number on the way is looked up.
  writeFile("BBS/INFO/ABC.NFO", "CONFERENCE 3\r\nCONFERENCE 2\r\n");  // the last line says 2
  io_.drop.setCurrentConference(5);
  prompt("/");  // 4 is not listed, 3 is
  EXPECT_EQ(io_.drop.currentConference(), 3);
  io_.drop.setCurrentConference(5);
  prompt("*");  // past the last: round to 1, not listed, then 2
  EXPECT_EQ(io_.drop.currentConference(), 2);
}

TEST_F(PromptTest, DigitJoinsAListedConference) {
  prompt("2");
  EXPECT_EQ(io_.drop.currentConference(), 2);
  // Joining by digit leaves a trailing backslash on the directory, while stepping with "/" or "*"
  // leaves none.
  EXPECT_EQ(io_.drop.conferenceDirectory(), "C:\\BBS\\CONF2\\");
  EXPECT_TRUE(st().jumpNewer);
  EXPECT_TRUE(st().rescanRequested);
}

// Conference 2 is listed but its newest list is gone, so the step counts as failed and the walk
// goes on to 3.
TEST_F(PromptTest, StepsOnPastAListThatDoesNotOpen) {
  remove("BBS/CONF2/DIR2.TXT");
  prompt("*");
  EXPECT_EQ(io_.drop.currentConference(), 3);
  size_t cleared = 0;
  // The comparison adds 1 for each clear-screen call: one for conference 2, one for conference 3.
  for (const auto& call : io_.calls()) cleared += call.text == "@CLS@";
  EXPECT_EQ(cleared, 2u);  // after each attempt
}

TEST_F(PromptTest, NoListOpensAnywhere) {
  for (int c = 1; c <= 3; ++c) remove("BBS/CONF" + std::to_string(c) + "/DIR2.TXT");
  // No list here belongs to area 7, so finding 7 afterwards shows that the old area was put back
  // and not replaced by a newest list.
  st().currentArea = 7;
  prompt("*");
  // Back where the caller was, at the newest entry of the list shown.
  EXPECT_EQ(io_.drop.currentConference(), 1);
  EXPECT_EQ(io_.drop.conferenceDirectory(), "C:\\BBS\\CONF1");
  EXPECT_EQ(st().currentArea, 7);
  EXPECT_EQ(st().recordsRead, 0);
  EXPECT_TRUE(st().jumpNewer);
  EXPECT_TRUE(st().listFile.isOpen());
}

// Unlike a step, a digit does not go on to other conferences when its list fails to open. It first
// tries the newest list of the conference the caller came from, then falls back to the list that
// was shown.
TEST_F(PromptTest, DigitFallsBackToTheConferenceBefore) {
  remove("BBS/CONF3/DIR2.TXT");
  st().currentArea = 1;
  prompt("3");
  EXPECT_EQ(io_.drop.currentConference(), 1);
  EXPECT_EQ(st().currentArea, 2);  // its newest list
  // Neither opens: he stays with the list that was shown.
  remove("BBS/CONF1/DIR2.TXT");
  st().currentArea = 1;
  // Starting from 4 makes the reset visible: even when the old list stays, it is shown again from
  // its newest entry.
  st().recordsRead = 4;
  prompt("3");
  EXPECT_EQ(io_.drop.currentConference(), 1);
  EXPECT_EQ(st().currentArea, 1);
  EXPECT_EQ(st().recordsRead, 0);
  EXPECT_TRUE(st().listFile.isOpen());
}

// The conference still changes when it has no file area, but position and list stay as they were:
// recordsRead keeps its 2 and no jump is requested.
TEST_F(PromptTest, ConferenceWithoutFileArea) {
  writeFile("BBS/CONF2/CONFDATA.1", "; nothing here\r\n");
  prompt("2");
  EXPECT_EQ(io_.drop.currentConference(), 2);
  EXPECT_EQ(st().recordsRead, 2);  // the list shown before goes on
  EXPECT_FALSE(st().jumpNewer);
  const size_t n = io_.calls().size();
  EXPECT_EQ(io_.calls()[n - 2].text, "No filearea.");
  EXPECT_EQ(io_.calls()[n - 1].op, FakeDoorIo::Op::WriteRawLine);  // the bar is not erased
}

TEST_F(PromptTest, MissingAccessFileEndsWithExitCodeTwo) {
  remove("BBS/INFO/ABC.NFO");
  io_.queueKeys("*");
  // The "*" command needs the access file to find the next conference. Without it the run ends,
  // and exitCodeOf turns that end into a value the test can compare.
  EXPECT_EQ(exitCodeOf([&] { runPrompt(lister()); }), kNoAccessFileExitCode);
  EXPECT_NE(screenText().find("\xFE ACP-info file not found."), std::string::npos);
  EXPECT_EQ(io_.log().find("ACP"), std::string::npos);  // the caller sees nothing of it
}

TEST_F(PromptTest, AccessFileQueries) {
  writeFile("BBS/INFO/ABC.NFO", "CONFERENCE 4\r\nCONFERENCE 07\r\nCONFERENCE 2\r\n");
  EXPECT_TRUE(isConferenceListed(lister(), 4));
  // The line reads "07", and as text that is not "7", so a leading zero hides the conference.
  EXPECT_FALSE(isConferenceListed(lister(), 7));  // compared as text
  EXPECT_EQ(lastConference(lister()), 2);         // the last line, not the highest
  writeFile("BBS/INFO/ABC.NFO", "nothing\r\n");
  // 0 stands for no conference line at all, which lets a caller stop before it starts to walk.
  EXPECT_EQ(lastConference(lister()), 0);
  EXPECT_EQ(nextConference(lister()), std::nullopt);  // nothing listed: no endless walk
}

}  // namespace
}  // namespace lx
