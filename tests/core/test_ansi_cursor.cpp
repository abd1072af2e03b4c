/*
 * Drives the ANSI cursor functions against a FakeDoorIo and compares its log with the expected
 * text. Every sequence goes out through writeRaw, so each log entry is an R(...) line and the
 * order of the calls counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ansi_cursor.h"
#include "core/fake_door_io.h"

namespace lx {
namespace {

using Move = void (*)(DoorIo&, int16_t);

struct MoveCase {
  const char* name;
  Move move;
  int16_t n;
  std::string log;
};

// A count of zero or less sends nothing. Only down splits its count: past 25 the first sequence
// takes 25 and the second all the rest, so 60 gives 25 and 35.
TEST(AnsiCursor, SequencesPerCount) {
  const MoveCase cases[] = {
      {"up 1", ansiCursorUp, 1, "R(^[[1A)\n"},
      {"up 0", ansiCursorUp, 0, ""},
      {"up -3", ansiCursorUp, -3, ""},
      {"up 30", ansiCursorUp, 30, "R(^[[30A)\n"},
      {"right 12", ansiCursorRight, 12, "R(^[[12C)\n"},
      {"left 78", ansiCursorLeft, 78, "R(^[[78D)\n"},
      {"left 0", ansiCursorLeft, 0, ""},
      {"down 0", ansiCursorDown, 0, ""},
      {"down -1", ansiCursorDown, -1, ""},
      {"down 24", ansiCursorDown, 24, "R(^[[24B)\n"},
      {"down 25", ansiCursorDown, 25, "R(^[[25B)\n"},
      {"down 30", ansiCursorDown, 30, "R(^[[25B)\nR(^[[5B)\n"},
      {"down 60", ansiCursorDown, 60, "R(^[[25B)\nR(^[[35B)\n"},
  };
  for (const auto& c : cases) {
    test::FakeDoorIo io;
    c.move(io, c.n);
    EXPECT_EQ(io.log(), c.log) << c.name;
  }
}

// log() shows ESC as "^[", so the byte itself can only be checked in the recorded text.
TEST(AnsiCursor, SequenceBytesAreExact) {
  test::FakeDoorIo io;
  ansiCursorDown(io, 7);
  ASSERT_EQ(io.calls().size(), 1u);
  EXPECT_EQ(io.calls()[0].text, "\x1b[7B");
}

TEST(AnsiCursor, EraseLeftBlanksAndReturns) {
  test::FakeDoorIo io;
  ansiEraseLeft(io, 3);
  EXPECT_EQ(io.log(), "R(^[[3D)\nR(   )\nR(^[[3D)\n");
}

// printed() joins the written texts, so an empty write leaves no trace while a stray cursor
// sequence would show.
TEST(AnsiCursor, EraseLeftOfNothingSendsOnlyAnEmptyText) {
  test::FakeDoorIo io;
  ansiEraseLeft(io, 0);
  EXPECT_EQ(io.printed(), "");
}

}  // namespace
}  // namespace lx
