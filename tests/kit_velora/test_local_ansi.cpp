// The local ANSI interpreter against a recording screen: sequences, their
// limits, colours, the control bytes and the plain-character fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_velora/local_ansi.h"

namespace lx::velora {
namespace {

// A window of 80 columns and `rows` rows.
class FakeScreen : public LocalScreenOps {
 public:
  // A character and its PC attribute: foreground in the low four bits, background in the next
  // three, blink in the top bit.
  struct Cell {
    char c = ' ';
    uint8_t attribute = 0x07;
  };

  explicit FakeScreen(int rows = 23) : rows_(rows), cells_(rows * 80) {}

  int whereX() override { return x_; }
  int whereY() override { return y_; }
  // A move outside the window is ignored as a whole, not cut to the edge. When a test finds the
  // cursor at the edge after a move that was too long, it is the interpreter that did the
  // limiting.
  void gotoXY(int column, int row) override {
    if (column < 1 || column > 80 || row < 1 || row > rows_) return;
    x_ = column;
    y_ = row;
  }
  int windowRows() override { return rows_; }
  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  void writeChar(char c) override {
    if (c == '\r') {
      x_ = 1;
    } else if (c == '\n') {
      lineFeed();
    } else {
      at(x_, y_) = {c, attribute_};
      // Writing in column 80 moves on to the next row at once, so the cursor is never left beyond
      // the last column, and a character in the bottom right corner scrolls the window.
      if (++x_ > 80) {
        x_ = 1;
        lineFeed();
      }
    }
  }
  // Draws without moving the cursor, unlike writeChar.
  void putCharInPlace(char c) override { at(x_, y_) = {c, attribute_}; }
  // Blanks take the attribute in use, so a coloured background shows in the erased part.
  void clearToEndOfLine() override {
    for (int x = x_; x <= 80; ++x) at(x, y_) = {' ', attribute_};
  }
  void clearScreen() override {
    for (Cell& cell : cells_) cell = {' ', attribute_};
    x_ = y_ = 1;
    // The count lets a test tell a real clear from rows erased one at a time, which can leave the
    // same blanks.
    ++clears;
  }
  int screenLines() override { return screenLinesValue; }
  int callerLines() override { return callerLinesValue; }

  uint8_t attribute() const { return attribute_; }
  // Columns and rows count from 1 and the cells lie row by row, so column 1 of row 2 is index 80.
  // The place is not checked; callers must stay inside the window.
  Cell& at(int x, int y) { return cells_[(y - 1) * 80 + (x - 1)]; }
  std::string row(int y, int from = 1, int count = 80) {
    std::string s;
    for (int x = from; x < from + count; ++x) s += at(x, y).c;
    return s;
  }

  int screenLinesValue = 25;
  int callerLinesValue = 24;
  int clears = 0;
  int scrolls = 0;

 private:
  // Keeps the column. On the bottom row the cursor stays, the first 80 cells are dropped and a
  // blank row in the attribute in use is added below, so the number of cells does not change.
  void lineFeed() {
    if (y_ < rows_) {
      ++y_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + 80);
    cells_.resize(rows_ * 80, Cell{' ', attribute_});
    ++scrolls;
  }

  int rows_;
  std::vector<Cell> cells_;
  int x_ = 1, y_ = 1;
  uint8_t attribute_ = 0x07;
};

class LocalAnsiTest : public ::testing::Test {
 protected:
  LocalAnsiTest() { ansi.reset(); }
  // Feeds the bytes singly through putChar, so the tests of this fixture do not touch the handling
  // of whole runs, which has its own tests below.
  void put(const std::string& bytes) {
    for (char c : bytes) ansi.putChar(c, screen);
  }
  LocalAnsi ansi;
  FakeScreen screen;
};

// The bytes sent with the cursor at column 40, row 10, and where it must end up.
struct MoveCase {
  const char* bytes;
  int x, y;
};

class CursorMoves : public LocalAnsiTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CursorMoves, LandWithinTheLimits) {
  // Starting away from the edges and from the home position makes a refused move differ from a
  // limited one and from a jump to 1,1.
  screen.gotoXY(40, 10);
  put(GetParam().bytes);
  EXPECT_EQ(screen.whereX(), GetParam().x) << GetParam().bytes;
  EXPECT_EQ(screen.whereY(), GetParam().y) << GetParam().bytes;
}

// A missing or zero count acts as 1. Relative moves stop at the edge: 20 up from row 10 gives row
// 1, and 60 right from column 40 gives column 80. An absolute position out of range is dropped
// whole instead, so "5;81H" does not even change the row.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorMoves,
    ::testing::Values(MoveCase{"\x1B[3A", 40, 7}, MoveCase{"\x1B[A", 40, 9},
                      MoveCase{"\x1B[0A", 40, 9}, MoveCase{"\x1B[20A", 40, 1},
                      MoveCase{"\x1B[5B", 40, 15}, MoveCase{"\x1B[99B", 40, 23},
                      MoveCase{"\x1B[5C", 45, 10}, MoveCase{"\x1B[60C", 80, 10},
                      MoveCase{"\x1B[5D", 35, 10}, MoveCase{"\x1B[60D", 1, 10},
                      MoveCase{"\x1B[5;12H", 12, 5}, MoveCase{"\x1B[5;12f", 12, 5},
                      MoveCase{"\x1B[H", 1, 1}, MoveCase{"\x1B[;H", 1, 1},
                      MoveCase{"\x1B[0;0H", 1, 1}, MoveCase{"\x1B[7H", 1, 7},
                      // Beyond the caller's lines or column 80: no move.
                      MoveCase{"\x1B[25;1H", 40, 10}, MoveCase{"\x1B[5;81H", 40, 10},
                      MoveCase{"\x1B[s\x1B[1;1H\x1B[u", 40, 10},
                      // "u" with nothing saved stays put; a save is used once.
                      MoveCase{"\x1B[u", 40, 10}, MoveCase{"\x1B[s\x1B[u\x1B[3;3H\x1B[u", 3, 3}));

// ANSI and the PC number red and blue the other way round: ANSI red 1 becomes 4, and ANSI blue 4
// becomes 1. Bold adds 8, so bright green is 2 + 8 = 0x0A. Reversing swaps the halves of 0x17 into
// 0x71.
TEST_F(LocalAnsiTest, ColoursMapFromAnsiToThePc) {
  put("\x1B[31mr\x1B[1;32mg\x1B[0;44mb\x1B[7mv\x1B[mn");
  EXPECT_EQ(screen.at(1, 1).attribute, 0x04);  // red
  EXPECT_EQ(screen.at(2, 1).attribute, 0x0A);  // bright green
  EXPECT_EQ(screen.at(3, 1).attribute, 0x17);  // white on blue
  EXPECT_EQ(screen.at(4, 1).attribute, 0x71);  // reversed: blue on white
  EXPECT_EQ(screen.at(5, 1).attribute, 0x07);  // reset
}

TEST_F(LocalAnsiTest, BlinkSetsTheAttributesBlinkBit) {
  put("\x1B[5;33;41mx");
  // Blink is 0x80, the red background is 4 in the upper half, and ANSI yellow 3 becomes PC colour
  // 6.
  EXPECT_EQ(screen.at(1, 1).attribute, 0x80 | 0x40 | 0x06);
}

TEST_F(LocalAnsiTest, SequenceFromTheColourCodes) {
  put("\x1B[1;37;44mA");
  EXPECT_EQ(screen.at(1, 1).attribute, 0x1F);
  EXPECT_EQ(screen.row(1, 1, 2), "A ");
}

struct PlainCase {
  const char* bytes;
  const char* shown;
};

class PlainFallbacks : public LocalAnsiTest, public ::testing::WithParamInterface<PlainCase> {};

// Bytes that turn out not to be a usable sequence must all appear, the ESC included, in the order
// they came. A number of three digits is enough to spoil a sequence, even with a known command
// letter.
TEST_P(PlainFallbacks, ShowTheBytesAsCharacters) {
  put(GetParam().bytes);
  std::string shown = GetParam().shown;
  EXPECT_EQ(screen.row(1, 1, static_cast<int>(shown.size())), shown) << GetParam().bytes;
}

INSTANTIATE_TEST_SUITE_P(Table, PlainFallbacks,
                         ::testing::Values(PlainCase{"\x1Bx", "\x1Bx"},
                                           PlainCase{"\x1B\x1B[", "\x1B\x1B["},
                                           PlainCase{"\x1B[2[", "\x1B[2["},
                                           PlainCase{"\x1B[2z", "\x1B[2z"},
                                           PlainCase{"\x1B[123A", "\x1B[123A"},
                                           PlainCase{"\x1B[1;234H", "\x1B[1;234H"}));

// The ESC, the "[" and 48 digits make 50 characters, which are still held back. The 51st goes over
// the limit, and then the held text and the new character are drawn together, with nothing lost.
TEST_F(LocalAnsiTest, OverlongSequenceIsShownAsText) {
  std::string seq = "\x1B[" + std::string(48, '1');
  put(seq);
  EXPECT_EQ(screen.row(1, 1, 3), "   ");  // 50 characters: still pending
  put("1");
  EXPECT_EQ(screen.row(1, 1, 51), seq + "1");
}

TEST_F(LocalAnsiTest, EraseSequences) {
  // The six letters leave the cursor in column 7; three to the left is column 4, so the erase
  // takes "def" and keeps "abc".
  put("abcdef\x1B[3D\x1B[K");
  EXPECT_EQ(screen.row(1, 1, 6), "abc   ");
  screen.gotoXY(1, 5);
  put("row5");
  screen.gotoXY(1, 6);
  put("row6");
  screen.gotoXY(2, 5);
  // The cursor is in column 2, yet the "r" in column 1 goes too: this erase blanks the cursor's
  // whole row and those below. The cursor must be back at its place afterwards.
  put("\x1B[0J");
  EXPECT_EQ(screen.row(5, 1, 4), "    ");
  EXPECT_EQ(screen.row(6, 1, 4), "    ");
  EXPECT_EQ(screen.row(1, 1, 3), "abc");
  EXPECT_EQ(screen.whereX(), 2);
  EXPECT_EQ(screen.whereY(), 5);
  put("\x1B[1J");
  EXPECT_EQ(screen.row(1, 1, 3), "   ");
  // Without a number the erase does nothing here. Acting as "0J" it would have blanked the "x",
  // which stands in the cursor's row.
  put("x\x1B[J");
  EXPECT_EQ(screen.at(2, 5).c, 'x');
  EXPECT_EQ(screen.clears, 0);
  put("\x1B[2J");
  EXPECT_EQ(screen.clears, 1);
}

TEST_F(LocalAnsiTest, ControlBytes) {
  // The bell draws nothing and does not move the cursor. The literal is split so that the "c" is
  // not read as part of the hex escape.
  put("ab\x07"
      "c");
  EXPECT_EQ(screen.row(1, 1, 3), "abc");
  put("\x08");
  EXPECT_EQ(screen.row(1, 1, 3), "ab ");
  EXPECT_EQ(screen.whereX(), 3);
  // A tab goes to the next column divisible by 8: from 3 to 8, then from 8 to 16. From column 75
  // it ends at the start of the next row.
  put("\x09");
  EXPECT_EQ(screen.whereX(), 8);
  put("\x09");
  EXPECT_EQ(screen.whereX(), 16);
  screen.gotoXY(75, 1);
  put("\x09");
  EXPECT_EQ(screen.whereX(), 1);
  EXPECT_EQ(screen.whereY(), 2);
  // Backspace at column 1 goes to column 80 of the row above and blanks it.
  screen.gotoXY(80, 1);
  put("z");
  screen.gotoXY(1, 2);
  put("\x08");
  EXPECT_EQ(screen.whereX(), 80);
  EXPECT_EQ(screen.whereY(), 1);
  EXPECT_EQ(screen.at(80, 1).c, ' ');
  // The vertical tab sends the cursor home without erasing, while the form feed clears the screen,
  // which the count confirms.
  put("\x0B");
  EXPECT_EQ(screen.whereX(), 1);
  EXPECT_EQ(screen.whereY(), 1);
  put("\x0C");
  EXPECT_EQ(screen.clears, 1);
}

TEST_F(LocalAnsiTest, LineEndsUseBackgroundZero) {
  put("\x1B[44mx\r\n");
  EXPECT_EQ(screen.at(1, 1).attribute, 0x17);
  EXPECT_EQ(screen.whereY(), 2);
  EXPECT_EQ(screen.whereX(), 1);
  // The background is back for the next character: the blue in use outlasts the line end.
  put("y");
  EXPECT_EQ(screen.at(1, 2).attribute, 0x17);
}

TEST_F(LocalAnsiTest, ResetForgetsColoursAndTheSavedPosition) {
  put("\x1B[1;31m\x1B[s");
  ansi.reset();
  screen.gotoXY(9, 9);
  // With the saved position forgotten, the restore does nothing and the "q" lands at 9,9 in the
  // plain attribute.
  put("\x1B[uq");
  EXPECT_EQ(screen.at(9, 9).c, 'q');
  EXPECT_EQ(screen.at(9, 9).attribute, 0x07);
}

// A screen that also counts the writes of whole runs.
class RunScreen : public FakeScreen {
 public:
  // Counts the call and leaves the drawing to the inherited version, so the cells stay comparable
  // with those of a FakeScreen.
  void writeChars(std::string_view text) override {
    ++runs;
    FakeScreen::writeChars(text);
  }
  int runs = 0;
};

// Cells, attributes, cursor and the attribute in use, as the reference shows them.
void expectSameScreens(FakeScreen& got, FakeScreen& reference, const char* text) {
  for (int y = 1; y <= reference.windowRows(); ++y) {
    ASSERT_EQ(got.row(y), reference.row(y)) << text;
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(got.at(x, y).attribute, reference.at(x, y).attribute) << text;
    }
  }
  EXPECT_EQ(got.whereX(), reference.whereX()) << text;
  EXPECT_EQ(got.whereY(), reference.whereY()) << text;
  EXPECT_EQ(got.attribute(), reference.attribute()) << text;
}

// One interpreter and screen get the bytes singly, the others get whole strings, and they are
// compared after each text. Nothing is reset in between, so the order of the texts matters:
// "\x1b[" is left open on purpose and the next text completes it.
TEST(LocalAnsiRuns, PutCharsDrawsWhatPutCharDoes) {
  const char* texts[] = {
      "plain text that runs past the end of one row of the screen, and on to the next one",
      "\x1b[1;33mbright\x1b[0m dim \x1b[7mreversed\x1b[5;44m blinking on blue",
      "tab\tand back\x08"
      "space\rreturn\nfeed\x0b"
      "home \x07"
      "bell \x1b[2Jcleared",
      "a broken \x1b[12345m sequence, a lone \x1b"
      " escape, \x1b[ half, \xb0\xb1\xdb"
      " high",
      "\x1b[",
      "31mmiddle of a sequence split between calls\x1b[0",
      // Whole sequences of every command, among text.
      "m\x1b[5;10Hat\x1b[2Aup\x1b[3Bdown\x1b[4Cright\x1b[2Dleft\x1b[s\x1b[1;1Hhome\x1b[u"
      "back\x1b[K\x1b[1;44m\x1b[0Jcleared below\x1b[1Jand above\x1b[fthen\x1b[u\x1b[;7f",
      // At and past the length limit; numbers of three digits; no command letter.
      "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;m48\x1b[31m "
      "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m49 "
      "\x1b[123m\x1b[1;234H\x1b[2z\x1b[[\x1b\x1b[7m\x1b[0;1;5;7;32;41mreversed\x1b[m",
      // Empty parameters; a long number, first or after others, leaves it all to putChar.
      "\x1b[;m\x1b[1;;34mx\x1b[;5my\x1b[100;31mz\x1b[31;99999999999999999999999mw\x1b[07;044mv",
      // Many parameters, more than are kept.
      "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;37;40;0;31mend\r\n",
  };
  LocalAnsi oneByOne, inRuns;
  oneByOne.reset();
  inRuns.reset();
  FakeScreen each;
  RunScreen runs;
  for (const char* text : texts) {
    for (const char* c = text; *c; ++c) oneByOne.putChar(*c, each);
    inRuns.putChars(text, runs);
    expectSameScreens(runs, each, text);
    EXPECT_EQ(inRuns.attribute(), oneByOne.attribute()) << text;
  }
  // Without this check the test would also pass if putChars handed its bytes to putChar one at a
  // time and wrote no runs at all.
  EXPECT_GT(runs.runs, 0);
}

TEST(LocalAnsiRuns, TheLineEndDrawsWhatCrAndARawCrLfDo) {
  // Before the line end: nothing, colours waiting for the next character,
  // an open sequence, the last column, and the bottom row.
  const char* before[] = {"", "text\x1b[1;5;7;32;41m", "a\x1b[3", "\x1b[80Cx", "\x1b[23;5Hlow"};
  for (const char* text : before) {
    LocalAnsi apart, together;
    apart.reset();
    together.reset();
    FakeScreen each, once;
    // The second pass begins with whatever the first left behind, such as the blinking colours or
    // a cursor near the bottom.
    for (int pass = 0; pass < 2; ++pass) {
      apart.putChars(text, each);
      // The CR goes through the interpreter, which has to settle a sequence still open, as in
      // "a\x1b[3". The CR LF after it goes straight to the screen. One call of lineEnd must match
      // both steps.
      apart.putChar('\r', each);
      each.writeChars("\r\n");
      together.putChars(text, once);
      together.lineEnd(once);
    }
    expectSameScreens(once, each, text);
    EXPECT_EQ(together.attribute(), apart.attribute()) << text;
  }
}

TEST(LocalAnsiRuns, RememberedColoursActAsTheirParseDoes) {
  // The same sequences again and again, each time after other colours:
  // those the memo keeps, more kinds than it has room for, one too long to
  // keep, and one cut between calls.
  const char* texts[] = {
      "\x1b[1mA\x1b[32mB\x1b[7mC\x1b[32mD\x1b[0mE\x1b[32mF\x1b[5;44mG\x1b[32mH\x1b[mI",
      "\x1b[1;32;40mF1.ZIP \x1b[0;36;40m#1 \x1b[1;36;40m 12 \x1b[0;36;40m01-02-03 "
      "\x1b[1;37;40mtext\x1b[0;37;40m\r\n",
      "\x1b[1;32;40mF2.ZIP \x1b[0;36;40m#2 \x1b[1;36;40m 34 \x1b[0;36;40m01-02-03 "
      "\x1b[1;37;40mtext\x1b[0;37;40m\r\n \x1b[1;33;40m second line\r\n",
      "\x1b[31ma\x1b[32mb\x1b[33mc\x1b[34md\x1b[35me\x1b[36mf\x1b[37mg\x1b[41mh\x1b[42mi"
      "\x1b[31mj\x1b[1;5;7mk\x1b[32ml\x1b[0;1;5;7;32;41;1;1mlong\x1b[0;1;5;7;32;41;1;1mlong",
      "\x1b[7m\x1b[1;32;40mreversed first\x1b[1;32",
      ";40mcut\x1b[1;32;40mwhole\x1b[1;;34mx\x1b[1;;34my\x1b[07;044mv\x1b[07;044mw",
  };
  LocalAnsi oneByOne, inRuns;
  oneByOne.reset();
  inRuns.reset();
  FakeScreen each, runs;
  // In the second pass the sequences meet a memo already filled by the first, and other colours in
  // use than before. A remembered result that held the final attribute instead of the change would
  // show up here.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* text : texts) {
      for (const char* c = text; *c; ++c) oneByOne.putChar(*c, each);
      inRuns.putChars(text, runs);
      expectSameScreens(runs, each, text);
      EXPECT_EQ(inRuns.attribute(), oneByOne.attribute()) << text;
    }
  }
}

// Texts are kept without their leading ESC and "[". A search compares the start of what it is
// given, so "1;32mtext" finds the entry of length 5 and the rest is left for the caller.
TEST(RenditionMemo, FindsTheWholeSequencesItKeeps) {
  RenditionMemo memo;
  RenditionChange green;
  green.foreground = 2;
  green.changed = true;
  memo.remember("1;32m", green);
  const RenditionMemo::Entry* found = memo.find("1;32mtext");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->length, 5);
  EXPECT_EQ(found->change.foreground, 2);
  // The place in the line only tells where to look first.
  for (size_t place : {size_t{3}, RenditionMemo::kPlaces + 5}) {
    EXPECT_EQ(memo.find("1;32m", place), found) << place;
    EXPECT_EQ(memo.find("1;33m", place), nullptr) << place;
  }
  struct Miss {
    const char* text;
  };
  // The near misses are a text cut before its "m", another colour, a longer sequence with the same
  // start, the kept text shifted by one character, and nothing at all.
  for (Miss miss : {Miss{"1;32"}, Miss{"1;33m"}, Miss{"1;32;40m"}, Miss{"11;32m"}, Miss{""}}) {
    EXPECT_EQ(memo.find(miss.text), nullptr) << miss.text;
  }
  // With the "m" this is one character over the limit. It is left out without an error, so the
  // later search simply finds nothing.
  const std::string tooLong = std::string(RenditionMemo::kMaxText, '1') + "m";
  memo.remember(tooLong, green);
  EXPECT_EQ(memo.find(tooLong), nullptr);
}

TEST(RenditionMemo, TheOldestMakesRoomForANewOne) {
  RenditionMemo memo;
  std::vector<std::string> texts;
  // The loop runs once more than there are entries, so exactly one text, the first, has to give
  // way. The numbers from 30 up keep the texts distinct, and the index stored as the foreground
  // shows that each text still has its own change.
  for (size_t i = 0; i <= RenditionMemo::kEntries; ++i) {
    texts.push_back(std::to_string(30 + i) + "m");
    RenditionChange change;
    change.foreground = static_cast<uint8_t>(i);
    memo.remember(texts.back(), change);
  }
  EXPECT_EQ(memo.find(texts.front()), nullptr);
  for (size_t i = 1; i < texts.size(); ++i) {
    const RenditionMemo::Entry* found = memo.find(texts[i]);
    ASSERT_NE(found, nullptr) << texts[i];
    EXPECT_EQ(found->change.foreground, i);
  }
}

}  // namespace
}  // namespace lx::velora
