// The core's own ANSI cursor moves, for a kit that does not provide them
// (lx_corvane): each move is ESC "[" n and a letter, sent through writeRaw.
#pragma once
#include <cstdint>

#include "core/door_io.h"

namespace lx {

// A count below 1 sends nothing.
void ansiCursorUp(DoorIo& io, int16_t n);
// Sent as a move of 25 and then one of the rest: a longer move is not
// honoured by every terminal.
void ansiCursorDown(DoorIo& io, int16_t n);
void ansiCursorRight(DoorIo& io, int16_t n);
void ansiCursorLeft(DoorIo& io, int16_t n);
// Blanks the n characters left of the cursor and leaves the cursor on the
// first of them.
void ansiEraseLeft(DoorIo& io, uint8_t n);

}  // namespace lx
