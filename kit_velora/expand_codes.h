// Display-code expansion: "@X" colour codes, "@CLS@", word codes such as
// @USERNAME@ with the ":A"/":B" alignment suffixes, and the press-a-key
// byte 01h. The expander only computes the output blocks; the values of the
// words and the effects of a few codes come from a CodeHost.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/short_str.h"

namespace lx::velora {

// One expanded text, held in three blocks so that a full input line can
// grow to about three times its length.
struct OutputBlocks {
  static constexpr size_t kCount = 3;
  std::array<ShortStr, kCount> block;
};

// Live expansion is what is shown and sent; the capture copy is expanded
// with the effects (hang-up, waits, prompts, cursor jumps) left out. Text
// from a file list is the uploaders' words, not the sysop's: its colours
// and word values show, but the codes that act (hang-up, waits, prompts,
// page-pause switches, cursor jumps, clear screen, the press-a-key byte)
// are no codes there and show as written, so nothing of the list is lost.
enum class Expansion : uint8_t { Live, Capture, ListText };

// The word codes, in the order they are compared.
enum class WordCode : uint8_t {
  BaudStr,
  BoardName,
  BytesAvail,
  Calls,
  Computer,
  ConfNum,
  ConfName,
  CpsDown,
  CpsUp,
  Left,
  Right,
  RealName,
  Location,
  Phone,
  Who1,
  LastDir,
  Sysop,
  HangUp,
  Located,
  UserName,
  SentBy,
  Name,
  OnlineBaud,
  Node,
  NetName,
  Enter,
  TimeLeft,
  Time,
  Date,
  Delay,
  Protocol,
  PauseOff,
  PauseOn,
  Pause,
  DlBytes,
  RatioType,
  Ratio,
  MsgLeft,
  MsgRead,
  LastDateOn,
  Security,
  UpBytes,
  DlFiles,
  UpFiles,
  Up,
  Down,
  GotoXy,
  Mci,
};

// What the expander needs from the kit.
class CodeHost {
 public:
  virtual ~CodeHost() = default;
  // Terminal mode "ANS" (colour sequences) rather than plain text.
  virtual bool ansiMode() const = 0;
  // The text of a word code that shows a host value (names, numbers, time).
  virtual ShortStr wordValue(WordCode code) = 0;
  virtual ShortStr mciText(uint8_t n) = 0;

  // Effects, in live expansion only.
  virtual void pressKeyPrompt() = 0;
  virtual void hangUp() = 0;
  virtual void delayMs(uint32_t ms) = 0;
  // Sent at once, ahead of the text being expanded.
  virtual void gotoXY(int16_t column, int16_t row) = 0;

  // Page counting.
  virtual void setPause(bool on) = 0;  // also restarts the line count at 0
  virtual void setLineCount(uint8_t count) = 0;
};

OutputBlocks expandCodes(const ShortStr& text, Expansion expansion, CodeHost& host);

// The ANSI sequence of a colour code's background and foreground digits.
ShortStr colourSequence(char background, char foreground);

}  // namespace lx::velora
