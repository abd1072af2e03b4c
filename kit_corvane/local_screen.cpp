#include "kit_corvane/local_screen.h"

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace lx::corvane {

namespace {

// INT 10h functions and their answers.
constexpr uint8_t kFnCursorShape = 0x01;
constexpr uint8_t kFnSetCursor = 0x02;
constexpr uint8_t kFnScrollUp = 0x06;
constexpr uint8_t kFnGetMode = 0x0F;
constexpr uint16_t kStateBufferSize = 0x1C00;  // AX: video state buffer size
constexpr uint8_t kStateSupported = 0x1C;
constexpr uint16_t kAlternateSelect = 0x1200;  // AX, with BL = 32h
constexpr uint8_t kVideoAddressing = 0x32;
constexpr uint8_t kAlternateSupported = 0x12;
constexpr uint8_t kFnAlternate = 0x12;  // AH, with BX = FF10h: EGA information
constexpr uint16_t kEgaInformation = 0xFF10;
constexpr uint16_t kUnchanged = 0xFFFF;
constexpr uint8_t kEgaColour = 0;
constexpr uint8_t kEgaMono = 1;
constexpr uint8_t kModeMono = 0x07;
constexpr uint8_t kActivePage = 0;
constexpr uint8_t kScrollOneLine = 1;

constexpr uint8_t kCursorHiddenStart = 0x20;
constexpr uint8_t kCursorNormalStart = 6;
constexpr uint8_t kCursorNormalEnd = 7;

constexpr uint16_t kBytesPerRow = 160;
constexpr uint16_t kBytesPerCell = 2;

// Colour adapter status: display enable off (horizontal retrace), vertical retrace.
constexpr uint8_t kStatusHorizontalRetrace = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

pc::Regs videoCall(pc::Regs regs) {
  pc::machine().int86(pc::kIntVideo, regs);
  return regs;
}

pc::Regs withAx(uint16_t ax) {
  pc::Regs regs;
  regs.ax = ax;
  return regs;
}

bool isVga() {
  pc::Regs regs = withAx(kStateBufferSize);
  regs.cx = kUnchanged;
  return videoCall(regs).al() == kStateSupported;
}

bool isMcga() {
  pc::Regs regs = withAx(kAlternateSelect);
  regs.setBl(kVideoAddressing);
  return videoCall(regs).al() == kAlternateSupported;
}

bool isEga(uint8_t mode) {
  pc::Regs regs;
  regs.setAh(kFnAlternate);
  regs.bx = kEgaInformation;
  regs.cx = kUnchanged;
  const pc::Regs answer = videoCall(regs);
  if (answer.cx == kUnchanged) return false;
  const uint8_t display = answer.bh();
  return (display == kEgaMono && mode == kModeMono) || (display == kEgaColour && mode != kModeMono);
}

}  // namespace

uint8_t biosVideoMode() {
  pc::Regs regs;
  regs.setAh(kFnGetMode);
  return videoCall(regs).al();
}

Adapter detectAdapter() {
  if (isVga()) return Adapter::Vga;
  if (isMcga()) return Adapter::Mcga;
  const uint8_t mode = biosVideoMode();
  if (isEga(mode)) return Adapter::Ega;
  return mode == kModeMono ? Adapter::Mda : Adapter::Cga;
}

void LocalScreen::start() {
  videoSegment_ = biosVideoMode() == kModeMono ? pc::kMonoTextSegment : pc::kColourTextSegment;
  adapter_ = detectAdapter();
  cgaSnow_ = adapter_ == Adapter::Cga;
}

void LocalScreen::waitForRetrace() {
  pc::Machine& m = pc::machine();
  if (m.in8(pc::kCgaStatusPort) & kStatusVerticalRetrace) return;
  while (m.in8(pc::kCgaStatusPort) & kStatusHorizontalRetrace) {
  }
  while (!(m.in8(pc::kCgaStatusPort) & kStatusHorizontalRetrace)) {
  }
}

void LocalScreen::fastWrite(int row, int column, const ShortStr& text, uint8_t attribute) {
  pc::Machine& m = pc::machine();
  auto offset = static_cast<uint16_t>((row - 1) * kBytesPerRow + (column - 1) * kBytesPerCell);
  for (char c : text.view()) {
    if (cgaSnow_) waitForRetrace();
    uint8_t* cell = m.memory(videoSegment_, offset);
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attribute;
    offset = static_cast<uint16_t>(offset + kBytesPerCell);
  }
}

void biosSetCursor(int row, int column) {
  pc::Regs regs;
  regs.setAh(kFnSetCursor);
  regs.setBh(kActivePage);
  regs.setDh(static_cast<uint8_t>(row - 1));
  regs.setDl(static_cast<uint8_t>(column - 1));
  videoCall(regs);
}

void biosCursorShape(uint8_t startLine, uint8_t endLine) {
  pc::Regs regs;
  regs.setAh(kFnCursorShape);
  regs.setCh(startLine);
  regs.setCl(endLine);
  videoCall(regs);
}

void biosHideCursor() {
  biosCursorShape(kCursorHiddenStart, 0);
}

void biosNormalCursor() {
  biosCursorShape(kCursorNormalStart, kCursorNormalEnd);
}

void biosScrollUp(int top, int left, int bottom, int right, uint8_t attribute) {
  pc::Regs regs;
  regs.setAh(kFnScrollUp);
  regs.setAl(kScrollOneLine);
  regs.setBh(attribute);
  regs.setCh(static_cast<uint8_t>(top - 1));
  regs.setCl(static_cast<uint8_t>(left - 1));
  regs.setDh(static_cast<uint8_t>(bottom - 1));
  regs.setDl(static_cast<uint8_t>(right - 1));
  videoCall(regs);
}

}  // namespace lx::corvane
