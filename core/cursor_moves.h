// Cursor moves on the caller's and the local screen, sent by whichever side
// the program's kit leaves them to.
#pragma once
#include <cstdint>

#include "core/door_io.h"
#include "core/host_kind.h"

namespace lx {

class CursorMoves {
 public:
  CursorMoves(DoorIo& io, CursorMoveSource source) : io_(io), source_(source) {}

  void up(int16_t n);
  void down(int16_t n);
  void right(int16_t n);
  void left(int16_t n);
  void eraseLeft(uint8_t n);

 private:
  DoorIo& io_;
  CursorMoveSource source_;
};

}  // namespace lx
