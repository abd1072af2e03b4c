// The PC keyboard as a program and the emulated BIOS both see it: the key
// words in the BIOS buffer (scan code in the high byte, character in the
// low byte, 0 for the extended keys), the scan codes of the keys, and the
// keyboard BIOS functions on interrupt 16h.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>

namespace lx::pc::keys {

// The character byte of an extended key (function, cursor and Alt keys).
constexpr uint8_t kExtendedChar = 0;

constexpr uint16_t keyWord(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>((scan << 8) | ch);
}
constexpr uint16_t extendedKey(uint8_t scan) {
  return keyWord(scan, kExtendedChar);
}
constexpr uint8_t scanOf(uint16_t key) {
  return static_cast<uint8_t>(key >> 8);
}
constexpr uint8_t charOf(uint16_t key) {
  return static_cast<uint8_t>(key & 0xFF);
}

// Keyboard BIOS functions (AH).
constexpr uint8_t kRead = 0x00;
constexpr uint8_t kPeek = 0x01;  // ZF set when no key waits
constexpr uint8_t kShiftFlags = 0x02;
constexpr uint8_t kStore = 0x05;
constexpr uint8_t kReadEnhanced = 0x10;
constexpr uint8_t kPeekEnhanced = 0x11;
constexpr uint8_t kShiftFlagsEnhanced = 0x12;

// The letter rows of the US layout and the scan code of each row's first
// key. Alt with a letter gives that key's scan code and character 0.
constexpr std::string_view kLetterRowQ = "qwertyuiop";
constexpr std::string_view kLetterRowA = "asdfghjkl";
constexpr std::string_view kLetterRowZ = "zxcvbnm";
constexpr uint8_t kScanRowQ = 0x10;
constexpr uint8_t kScanRowA = 0x1E;
constexpr uint8_t kScanRowZ = 0x2C;

// The scan code of a letter key (either case); 0 for anything else.
constexpr uint8_t letterScan(char letter) {
  const char lower =
      letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (auto [row, first] : {std::pair{kLetterRowQ, kScanRowQ}, std::pair{kLetterRowA, kScanRowA},
                            std::pair{kLetterRowZ, kScanRowZ}}) {
    const size_t at = row.find(lower);
    if (at != std::string_view::npos) return static_cast<uint8_t>(first + at);
  }
  return 0;
}

// Scan codes.
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
// F1..F10 are consecutive for each modifier; F11 and F12 come later.
constexpr int kFunctionKeysLow = 10;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF2 = kScanF1 + 1;
constexpr uint8_t kScanF3 = kScanF1 + 2;
constexpr uint8_t kScanF4 = kScanF1 + 3;
constexpr uint8_t kScanF5 = kScanF1 + 4;
constexpr uint8_t kScanF6 = kScanF1 + 5;
constexpr uint8_t kScanF7 = kScanF1 + 6;
constexpr uint8_t kScanF8 = kScanF1 + 7;
constexpr uint8_t kScanF9 = kScanF1 + 8;
constexpr uint8_t kScanF10 = kScanF1 + kFunctionKeysLow - 1;
constexpr uint8_t kScanShiftF1 = 0x54;
constexpr uint8_t kScanShiftF10 = kScanShiftF1 + kFunctionKeysLow - 1;
constexpr uint8_t kScanCtrlF1 = 0x5E;
constexpr uint8_t kScanCtrlF10 = kScanCtrlF1 + kFunctionKeysLow - 1;
constexpr uint8_t kScanAltF1 = 0x68;
constexpr uint8_t kScanAltF10 = kScanAltF1 + kFunctionKeysLow - 1;
constexpr uint8_t kScanF11 = 0x85;  // F11, F12: 85h, 86h
constexpr uint8_t kScanShiftF11 = 0x87;
constexpr uint8_t kScanCtrlF11 = 0x89;
constexpr uint8_t kScanAltF11 = 0x8B;
// Alt-1..Alt-9, Alt-0: 78h..81h.
constexpr uint8_t kScanAlt1 = 0x78;
constexpr uint8_t kScanAlt0 = kScanAlt1 + 9;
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

// Alt-letters.
constexpr uint8_t kScanAltA = letterScan('a');
constexpr uint8_t kScanAltC = letterScan('c');
constexpr uint8_t kScanAltF = letterScan('f');
constexpr uint8_t kScanAltG = letterScan('g');
constexpr uint8_t kScanAltH = letterScan('h');
constexpr uint8_t kScanAltI = letterScan('i');
constexpr uint8_t kScanAltM = letterScan('m');
constexpr uint8_t kScanAltQ = letterScan('q');
constexpr uint8_t kScanAltR = letterScan('r');
constexpr uint8_t kScanAltS = letterScan('s');
constexpr uint8_t kScanAltV = letterScan('v');
constexpr uint8_t kScanAltX = letterScan('x');

// Characters of the keys that have one.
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

}  // namespace lx::pc::keys
