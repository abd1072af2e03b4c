// A small program for trying the local screen on a real terminal: it draws
// a box in code page 437 line characters and colours straight into video
// memory, shows the PC key word of every key pressed, and ends on ESC or q
// (or a signal) through the exit chain, restoring the terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_setup.h"
#include "platform/dos/signals.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/screen_setup.h"
#include "platform/screen/video_bios.h"

namespace {

using lx::pc::Machine;

constexpr int kLeft = 10, kTop = 3, kWidth = 60, kHeight = 10;  // 0-based screen cells
constexpr uint8_t kFrameAttribute = 0x1E;                       // yellow on blue
constexpr uint8_t kInsideAttribute = 0x1F;                      // white on blue
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
constexpr uint8_t kSampleGlyphs[] = {0x01, 0x02, 0x03, 0xB0, 0xB1, 0xB2, 0xDB, 0xC4, 0xFE};
constexpr int kExitBadSetting = 1;

void putCell(Machine& m, int row, int column, uint8_t ch, uint8_t attribute) {
  auto offset = static_cast<uint16_t>((row * 80 + column) * 2);
  m.poke8(lx::pc::kColourTextSegment, offset, ch);
  m.poke8(lx::pc::kColourTextSegment, static_cast<uint16_t>(offset + 1), attribute);
}

void putText(Machine& m, int row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) putCell(m, row, column++, static_cast<uint8_t>(c), attribute);
}

void drawBox(Machine& m) {
  const int right = kLeft + kWidth - 1, bottom = kTop + kHeight - 1;
  for (int row = kTop; row <= bottom; ++row) {
    for (int column = kLeft; column <= right; ++column) {
      bool edgeRow = row == kTop || row == bottom;
      bool edgeColumn = column == kLeft || column == right;
      uint8_t ch = ' ';
      if (edgeRow && edgeColumn) {
        ch = row == kTop ? (column == kLeft ? kTopLeft : kTopRight)
                         : (column == kLeft ? kBottomLeft : kBottomRight);
      } else if (edgeRow) {
        ch = kHorizontal;
      } else if (edgeColumn) {
        ch = kVertical;
      }
      putCell(m, row, column, ch, edgeRow || edgeColumn ? kFrameAttribute : kInsideAttribute);
    }
  }
  putText(m, kTop + 1, kLeft + 2, "LX screen demo", kInsideAttribute);
  int column = kLeft + 2;
  for (uint8_t glyph : kSampleGlyphs) putCell(m, kTop + 3, column++, glyph, kInsideAttribute);
  for (uint8_t colour = 0; colour < 16; ++colour) {
    putCell(m, kTop + 5, kLeft + 2 + colour, 0xDB, colour);
  }
  putText(m, kTop + 7, kLeft + 2, "Press keys; ESC or q ends.", kInsideAttribute);
}

void showKey(Machine& m, uint16_t key) {
  char text[32];
  std::snprintf(text, sizeof text, "key %04X", key);
  putText(m, kTop + 8, kLeft + 2, text, kInsideAttribute);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  auto m = std::make_unique<Machine>(std::make_unique<lx::pc::RealClock>());
  lx::pc::setCurrentMachine(m.get());
  std::string error;
  if (lx::pc::dos::installDos(*m, argc, argv, envp, error) != 0 ||
      !lx::pc::installScreen(*m, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitBadSetting;
  }
  lx::pc::dos::installSignalHandlers(*m);
  drawBox(*m);
  // The cursor is hidden, as the door kits hide it while they draw; the
  // terminal must get it back at the end.
  lx::pc::Regs shape;
  shape.setAh(lx::pc::video::kCursorShape);
  shape.setCh(lx::pc::video::kCursorHiddenBit);
  m->int86(lx::pc::kIntVideo, shape);
  for (;;) {
    lx::pc::Regs regs;
    regs.setAh(lx::pc::keys::kReadEnhanced);
    m->int86(lx::pc::kIntKeyboard, regs);
    showKey(*m, regs.ax);
    if (regs.al() == lx::pc::keys::kCharEsc || regs.al() == 'q') break;
  }
  lx::pc::dos::terminate(0);
}
