// The key words a PC keyboard puts in the BIOS buffer: scan code in the high
// byte, character in the low byte (0 for the extended keys).
#pragma once
#include <cstdint>

namespace lx::pc::keys {

constexpr uint16_t keyWord(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>((scan << 8) | ch);
}
constexpr uint16_t extendedKey(uint8_t scan) {
  return keyWord(scan, 0);
}
constexpr uint8_t scanOf(uint16_t key) {
  return static_cast<uint8_t>(key >> 8);
}
constexpr uint8_t charOf(uint16_t key) {
  return static_cast<uint8_t>(key & 0xFF);
}

// Scan codes of the keys the terminal decoders produce.
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
constexpr uint8_t kScanF1 = 0x3B;       // F1..F10: 3Bh..44h
constexpr uint8_t kScanShiftF1 = 0x54;  // 54h..5Dh
constexpr uint8_t kScanCtrlF1 = 0x5E;   // 5Eh..67h
constexpr uint8_t kScanAltF1 = 0x68;    // 68h..71h
constexpr uint8_t kScanF11 = 0x85;      // F11, F12: 85h, 86h
constexpr uint8_t kScanShiftF11 = 0x87;
constexpr uint8_t kScanCtrlF11 = 0x89;
constexpr uint8_t kScanAltF11 = 0x8B;
constexpr uint8_t kScanAlt1 = 0x78;  // Alt-1..Alt-9, Alt-0: 78h..81h
constexpr uint8_t kScanAltMinus = 0x82;
constexpr uint8_t kScanAltEquals = 0x83;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanInsert = 0x52;
constexpr uint8_t kScanDelete = 0x53;
// The highest scan code a standard (83/84-key) keyboard function returns;
// above it are keys only the enhanced functions report (F11, F12, ...).
constexpr uint8_t kLastStandardScan = 0x84;

constexpr uint8_t kCharBackspace = 0x08;
constexpr uint8_t kCharTab = 0x09;
constexpr uint8_t kCharLineFeed = 0x0A;
constexpr uint8_t kCharEnter = 0x0D;
constexpr uint8_t kCharEsc = 0x1B;
constexpr uint8_t kCharDelete = 0x7F;

constexpr uint16_t kKeyEnter = keyWord(kScanEnter, kCharEnter);
constexpr uint16_t kKeyEsc = keyWord(kScanEsc, kCharEsc);
constexpr uint16_t kKeyBackspace = keyWord(kScanBackspace, kCharBackspace);
constexpr uint16_t kKeyTab = keyWord(kScanTab, kCharTab);
constexpr uint16_t kKeyShiftTab = extendedKey(kScanTab);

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
