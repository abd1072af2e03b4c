/*
 * Passes each cursor move, with its count unchanged, either to the kit's own DoorIo operation or
 * to the core's ANSI helper. The source given at construction decides this for the object's whole
 * life, so callers need not know who sends.
 */
#include "core/cursor_moves.h"

#include "core/ansi_cursor.h"

namespace lx {

void CursorMoves::up(int16_t n) {
  if (source_ == CursorMoveSource::Kit) return io_.cursorUp(n);
  ansiCursorUp(io_, n);
}

void CursorMoves::down(int16_t n) {
  if (source_ == CursorMoveSource::Kit) return io_.cursorDown(n);
  ansiCursorDown(io_, n);
}

void CursorMoves::right(int16_t n) {
  if (source_ == CursorMoveSource::Kit) return io_.cursorRight(n);
  ansiCursorRight(io_, n);
}

void CursorMoves::left(int16_t n) {
  if (source_ == CursorMoveSource::Kit) return io_.cursorLeft(n);
  ansiCursorLeft(io_, n);
}

void CursorMoves::eraseLeft(uint8_t n) {
  if (source_ == CursorMoveSource::Kit) return io_.eraseLeft(n);
  ansiEraseLeft(io_, n);
}

}  // namespace lx
