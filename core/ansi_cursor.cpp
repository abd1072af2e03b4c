/*
 * Writes cursor moves as escape sequences; each public move goes through sendMove, which drops
 * counts below 1, so callers may pass a computed count unchecked.
 */
#include "core/ansi_cursor.h"

#include "core/str_util.h"

namespace lx {

namespace {

constexpr char kEscape = 27;
constexpr char kFinalUp = 'A';
constexpr char kFinalDown = 'B';
constexpr char kFinalRight = 'C';
constexpr char kFinalLeft = 'D';
constexpr int16_t kLongestDownMove = 25;

void sendMove(DoorIo& io, int16_t n, char final) {
  if (n < 1) return;
  io.writeRaw(ShortStr::ofChar(kEscape) + "[" + intToText(n, 0) + final);
}

}  // namespace

void ansiCursorUp(DoorIo& io, int16_t n) {
  sendMove(io, n, kFinalUp);
}

void ansiCursorDown(DoorIo& io, int16_t n) {
  // A count of 30 goes out as 25 and then 5; exactly 25 leaves 0, which sendMove drops.
  if (n >= kLongestDownMove) {
    sendMove(io, kLongestDownMove, kFinalDown);
    n = static_cast<int16_t>(n - kLongestDownMove);
  }
  sendMove(io, n, kFinalDown);
}

void ansiCursorRight(DoorIo& io, int16_t n) {
  sendMove(io, n, kFinalRight);
}

void ansiCursorLeft(DoorIo& io, int16_t n) {
  sendMove(io, n, kFinalLeft);
}

void ansiEraseLeft(DoorIo& io, uint8_t n) {
  // Writing the blanks moves the cursor right again, hence the second move left.
  ansiCursorLeft(io, n);
  io.writeRaw(ShortStr::repeated(' ', n));
  ansiCursorLeft(io, n);
}

}  // namespace lx
