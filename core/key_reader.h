// The core's key reader: one key from the local keyboard or the caller,
// with the arrow flags telling which cursor key it was.
#pragma once
#include <cstdint>

#include "core/door_io.h"

namespace lx {

// Set by getKey for the cursor key it returned; all clear for other keys.
struct ArrowFlags {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
};

// Waits for one key. The local keyboard is read first: a normal key is
// returned as it is, an extended key as its second byte upper-cased (so the
// sysop's function and Alt keys reach the core as plain keys). Otherwise the
// key comes from the kit's pollKey. While neither has a key the machine
// idles instead of spinning.
uint8_t getKey(DoorIo& io, ArrowFlags& arrows);

}  // namespace lx
