// The key words the terminal decoders make of what the sysop's terminal
// sends: function and cursor keys with their modifiers, characters, Alt-keys.
#pragma once
#include <cstdint>

#include "platform/screen/scan_codes.h"

namespace lx::pc::keys {

// Modifier set as xterm numbers it: parameter - 1 = Shift 1 | Alt 2 | Ctrl 4.
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
  static Modifiers fromXterm(int parameter);
};

enum class NavKey : uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Insert, Delete };

// F1..F12 with a modifier; Alt wins over Ctrl, Ctrl over Shift, as the
// BIOS translates. 0 for a number outside 1..12.
uint16_t functionKey(int number, Modifiers modifiers);
// A cursor or editing key; Shift gives the plain key.
uint16_t navigationKey(NavKey key, Modifiers modifiers);
// The key word a US keyboard gives for a character (its scan code, or 0 for
// characters no key makes).
uint16_t characterKey(uint8_t ch);
// Alt with the key that makes the character: Alt-letters, Alt-1..0, ...;
// 0 when the character has no key.
uint16_t altKey(uint8_t ch);

}  // namespace lx::pc::keys
