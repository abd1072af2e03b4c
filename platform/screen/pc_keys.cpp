/*
 * Turns decoded terminal input into 16-bit BIOS key words, using constant tables and no stored
 * state. Characters, alone or with Alt, are looked up by their position on a US keyboard row, and
 * that position gives the scan code. Function keys are computed as an offset into a consecutive
 * block of codes, and cursor keys come from a table with one column per modifier. A result of 0
 * means there is no such key, except that navigationKey has no such case and expects a valid
 * NavKey.
 */
#include "platform/screen/pc_keys.h"

#include <array>
#include <string_view>

namespace lx::pc::keys {

namespace {

constexpr int kXtermShift = 1;
constexpr int kXtermAlt = 2;
constexpr int kXtermCtrl = 4;

constexpr uint8_t kScanTopRowFirst = 0x02;  // the 1 key
constexpr uint8_t kScanTopRowLast = 0x0D;   // the = key

constexpr int kFunctionKeysAll = 12;

// A run of keys on one row of the US layout, with the scan code of its first.
struct KeyRun {
  // Both strings list the same keys in the same order, because a character's index is added to
  // firstScan whichever string it is found in.
  std::string_view plain;
  std::string_view shifted;
  uint8_t firstScan;
};
// Backslash needs a run of its own: the backquote ends the row before it at 1Eh + 11 = 29h, and
// 2Ah, the left Shift key, lies between them.
constexpr std::array<KeyRun, 5> kLayout = {{
    {"1234567890-=", "!@#$%^&*()_+", kScanTopRowFirst},
    {"qwertyuiop[]", "QWERTYUIOP{}", kScanRowQ},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", kScanRowA},
    {"\\", "|", 0x2B},
    {"zxcvbnm,./", "ZXCVBNM<>?", kScanRowZ},
}};

// Control characters that a Ctrl combination of a non-letter key makes.
constexpr uint8_t kCtrlAt = 0x00;  // Ctrl-2
constexpr uint8_t kCtrlBackslash = 0x1C;
constexpr uint8_t kCtrlBracket = 0x1D;     // Ctrl-]
constexpr uint8_t kCtrlCaret = 0x1E;       // Ctrl-6
constexpr uint8_t kCtrlUnderscore = 0x1F;  // Ctrl--
constexpr uint8_t kLastCtrlLetter = 0x1A;  // Ctrl-Z
// Added to a control code it gives the letter: 03h + 60h = 63h, 'c'.
constexpr uint8_t kCtrlLetterBase = 'a' - 1;
constexpr uint8_t kFirstHighChar = 0x80;

constexpr uint8_t kScanAltTab = 0xA5;  // enhanced keyboards only

// Finds the key that makes a character, shifted or not: 'R' is at index 3 of its row, so 10h + 3 =
// 13h, the same as 'r'. Control and high characters match nothing and give 0.
uint8_t layoutScan(uint8_t ch) {
  for (const KeyRun& run : kLayout) {
    for (std::string_view row : {run.plain, run.shifted}) {
      size_t at = row.find(static_cast<char>(ch));
      if (at != std::string_view::npos) return static_cast<uint8_t>(run.firstScan + at);
    }
  }
  return ch == ' ' ? kScanSpace : 0;
}

struct NavCodes {
  // The table's rows must keep the order of NavKey, since navigationKey uses the enum value as an
  // index without a range check.
  uint8_t plain, ctrl, alt;
};
// Indexed by NavKey.
constexpr std::array<NavCodes, 10> kNavCodes = {{
    {kScanUp, 0x8D, 0x98},
    {kScanDown, 0x91, 0xA0},
    {kScanLeft, 0x73, 0x9B},
    {kScanRight, 0x74, 0x9D},
    {kScanHome, 0x77, 0x97},
    {kScanEnd, 0x75, 0x9F},
    {kScanPgUp, 0x84, 0x99},
    {kScanPgDn, 0x76, 0xA1},
    {kScanInsert, 0x92, 0xA2},
    {kScanDelete, 0x93, 0xA3},
}};

}  // namespace

Modifiers Modifiers::fromXterm(int parameter) {
  // A parameter of 0 or 1 means no modifier; without the test, 0 would become -1 and set all three
  // flags. Parameter 6 gives bits 5, which is Shift and Ctrl.
  int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & kXtermShift) != 0, (bits & kXtermAlt) != 0, (bits & kXtermCtrl) != 0};
}

uint16_t functionKey(int number, Modifiers modifiers) {
  if (number < 1 || number > kFunctionKeysAll) return 0;
  bool low = number <= kFunctionKeysLow;
  // F11 and F12 count from their own base: Ctrl-F12 has index 1 and gives 89h + 1 = 8Ah.
  int index = low ? number - 1 : number - kFunctionKeysLow - 1;
  uint8_t base = modifiers.alt     ? (low ? kScanAltF1 : kScanAltF11)
                 : modifiers.ctrl  ? (low ? kScanCtrlF1 : kScanCtrlF11)
                 : modifiers.shift ? (low ? kScanShiftF1 : kScanShiftF11)
                                   : (low ? kScanF1 : kScanF11);
  return extendedKey(static_cast<uint8_t>(base + index));
}

uint16_t navigationKey(NavKey key, Modifiers modifiers) {
  const NavCodes& codes = kNavCodes[static_cast<size_t>(key)];
  return extendedKey(modifiers.alt ? codes.alt : modifiers.ctrl ? codes.ctrl : codes.plain);
}

uint16_t characterKey(uint8_t ch) {
  // Enter, Tab and Backspace have values inside the Ctrl-letter range (0Dh, 09h, 08h), so they
  // must be caught here or they would come out as Ctrl-M, Ctrl-I and Ctrl-H.
  switch (ch) {
    case kCharEnter:
      return kKeyEnter;
    case kCharEsc:
      return kKeyEsc;
    case kCharBackspace:
      return kKeyBackspace;
    case kCharTab:
      return kKeyTab;
    case kCharDelete:
      return keyWord(kScanBackspace, ch);  // Ctrl-Backspace
    case kCtrlAt:
      return keyWord(layoutScan('2'), ch);
    case kCtrlBackslash:
      return keyWord(layoutScan('\\'), ch);
    case kCtrlBracket:
      return keyWord(layoutScan(']'), ch);
    case kCtrlCaret:
      return keyWord(layoutScan('6'), ch);
    case kCtrlUnderscore:
      return keyWord(layoutScan('-'), ch);
    default:
      break;
  }
  // Ctrl-J (0Ah) becomes 'j', whose scan code is 24h, so the key word is 240Ah.
  if (ch <= kLastCtrlLetter) return keyWord(layoutScan(ch + kCtrlLetterBase), ch);
  if (ch >= kFirstHighChar) return keyWord(0, ch);
  return keyWord(layoutScan(ch), ch);
}

uint16_t altKey(uint8_t ch) {
  switch (ch) {
    case kCharEnter:
      return extendedKey(kScanEnter);
    case kCharEsc:
      return extendedKey(kScanEsc);
    case kCharBackspace:
    case kCharDelete:
      return extendedKey(kScanBackspace);
    case kCharTab:
      return extendedKey(kScanAltTab);
    case ' ':
      return keyWord(kScanSpace, ch);  // the BIOS keeps the space with Alt
    default:
      break;
  }
  uint8_t scan = layoutScan(ch);
  // The top row (1..0, -, =) has Alt codes of its own, 78h..83h in key order.
  if (scan >= kScanTopRowFirst && scan <= kScanTopRowLast) {
    // '-' has scan code 0Ch, so it gives 78h + 0Ah = 82h. A shifted character such as '!' gives
    // the same word as the '1' on its key.
    return extendedKey(static_cast<uint8_t>(kScanAlt1 + (scan - kScanTopRowFirst)));
  }
  return scan ? extendedKey(scan) : 0;
}

}  // namespace lx::pc::keys
