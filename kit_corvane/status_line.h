// The sysop's two-row status line at the top of the local screen: the
// caller's name and location, security level, access group, time left, the
// kit's flags, upload and download totals and free memory. The caller never
// sees it. While it is shown, console output keeps to rows 3 and below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/short_str.h"
#include "kit_corvane/kit_state.h"

namespace lx::corvane {

// The parts drawStatus knows.
enum class StatusPart : uint8_t {
  All = 1,      // every field
  Name = 2,     // name and location
  Time = 3,     // time left and free memory
  Prepare = 4,  // both rows blank in the status colours
  Flags = 5,    // the flags field
  Blank = 6,    // both rows blank with attribute 0 (the line switched off)
};

// The texts of the fields, as the status line shows them.
ShortStr statusNameText(const ShortStr& name);  // cut or padded to 28
ShortStr statusLevelText(uint8_t level);
ShortStr statusLeftText(int32_t secondsLeft);
ShortStr statusFlagsText(bool ansi, bool s, bool c, bool capture, bool f);
ShortStr statusMemoryText(size_t freeBytes);
ShortStr statusGroupText(const ShortStr& group);
ShortStr statusTransferText(const char* label, double bytes, int32_t files);

// The heap's free bytes, as the machine's heap account tells them (0 when
// the machine keeps no account).
size_t heapFreeBytes();

// The text at (column, row) of the colour text memory in the colours
// given; neither the console's nor the kit's cursor moves.
void statusWrite(int column, int row, const ShortStr& text, uint8_t foreground, uint8_t background);

class StatusLine {
 public:
  explicit StatusLine(KitState& kit) : kit_(kit) {}

  void drawStatus(StatusPart part);
  // The console window: columns 1..80, rows 3..bottomRow while the status
  // line is shown, else 1..bottomRow; the console cursor keeps its window
  // column and row.
  void setOutputWindow();

 private:
  void drawName();
  void drawLeft();
  void drawMemory();
  void drawFlags();
  void drawRest();
  void fillRows(uint8_t foreground, uint8_t background);
  void write(int column, int row, const ShortStr& text);

  KitState& kit_;
};

}  // namespace lx::corvane
