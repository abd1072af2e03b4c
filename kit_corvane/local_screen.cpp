/*
 * Asks the video BIOS which adapter and text memory are in use, then writes characters and
 * attributes directly into that memory. LocalScreen::start() must come before the first write
 * unless the constructor was given the settings, because the segment and the snow flag decide
 * where and how fastWrite stores its cells. The free functions wrap single BIOS calls and turn
 * positions counted from 1 into the BIOS's count from 0.
 */
#include "kit_corvane/local_screen.h"

#include <string_view>

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/video_bios.h"

namespace lx::corvane {

namespace {

// CX, and BH of the EGA information call: a value no answer has.
constexpr uint16_t kUnchanged = 0xFFFF;
constexpr uint8_t kNoDisplay = 0xFF;
constexpr uint8_t kEnable = 0x00;  // AL of video addressing
constexpr uint8_t kActivePage = 0;
constexpr uint8_t kScrollOneLine = 1;

constexpr uint8_t kCursorNormalStart = 6;
constexpr uint8_t kCursorNormalEnd = 7;

constexpr uint16_t kBytesPerRow = 160;
constexpr uint16_t kBytesPerCell = 2;
constexpr size_t kSegmentBytes = 0x10000;

// Bytes from segment:offset on lie one after the other in the machine's
// memory: they wrap neither at the segment's end nor at the top of memory.
bool isOneBlock(uint16_t segment, uint16_t offset, size_t bytes) {
  // The sum is formed in size_t, so an offset near the segment's end cannot wrap and pass the
  // test.
  return offset + bytes <= kSegmentBytes &&
         pc::linearAddress(segment, offset) + bytes <= pc::Machine::kMemorySize;
}

// Colour adapter status: display enable off (horizontal retrace), vertical retrace.
constexpr uint8_t kStatusHorizontalRetrace = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

pc::Regs videoCall(pc::Regs regs) {
  pc::machine().int86(pc::kIntVideo, regs);
  return regs;
}

pc::Regs withFunction(uint8_t function, uint8_t subfunction) {
  pc::Regs regs;
  regs.setAh(function);
  regs.setAl(subfunction);
  return regs;
}

bool isVga() {
  pc::Regs regs = withFunction(pc::video::kStateBuffer, pc::video::kStateGetSize);
  regs.cx = kUnchanged;
  return videoCall(regs).al() == pc::video::kStateSupported;
}

// This probe is a real command, not a query; it sends the enable value so that the display's
// memory stays reachable.
bool isMcga() {
  pc::Regs regs = withFunction(pc::video::kAlternate, kEnable);
  regs.setBl(pc::video::kAltVideoAddressing);
  return videoCall(regs).al() == pc::video::kAltSupported;
}

bool isEga(uint8_t mode) {
  pc::Regs regs;
  regs.setAh(pc::video::kAlternate);
  regs.setBh(kNoDisplay);
  regs.setBl(pc::video::kAltEgaInfo);
  regs.cx = kUnchanged;
  const pc::Regs answer = videoCall(regs);
  // CX was preset to a value no answer has; finding it again means the BIOS did not know the call.
  if (answer.cx == kUnchanged) return false;
  const uint8_t display = answer.bh();
  // The display type must also fit the current mode, so an EGA on one display is not reported
  // while the other kind of display is active.
  return (display == pc::video::kEgaMono && mode == pc::video::kModeMonoText) ||
         (display == pc::video::kEgaColour && mode != pc::video::kModeMonoText);
}

}  // namespace

uint8_t biosVideoMode() {
  pc::Regs regs;
  regs.setAh(pc::video::kGetMode);
  return videoCall(regs).al();
}

// The order matters: a VGA BIOS answers the EGA call too, so asking for EGA first would misname
// it. The mode decides only when no probe succeeds.
Adapter detectAdapter() {
  if (isVga()) return Adapter::Vga;
  if (isMcga()) return Adapter::Mcga;
  const uint8_t mode = biosVideoMode();
  if (isEga(mode)) return Adapter::Ega;
  return mode == pc::video::kModeMonoText ? Adapter::Mda : Adapter::Cga;
}

void LocalScreen::start() {
  videoSegment_ =
      biosVideoMode() == pc::video::kModeMonoText ? pc::kMonoTextSegment : pc::kColourTextSegment;
  adapter_ = detectAdapter();
  cgaSnow_ = adapter_ == Adapter::Cga;
}

// Returns at once during vertical retrace. Otherwise it lets a horizontal retrace already running
// pass and waits for the next to begin, so that the write gets a whole one and not its tail. There
// is no time limit; both loops rely on the status bit changing.
void LocalScreen::waitForRetrace() {
  pc::Machine& m = pc::machine();
  if (m.in8(pc::kCgaStatusPort) & kStatusVerticalRetrace) return;
  while (m.in8(pc::kCgaStatusPort) & kStatusHorizontalRetrace) {
  }
  while (!(m.in8(pc::kCgaStatusPort) & kStatusHorizontalRetrace)) {
  }
}

void LocalScreen::fastWrite(int row, int column, std::string_view chars, uint8_t attribute) {
  // Row 2, column 5 gives 160 + 8 = 168. Nothing is cut at column 80: longer text runs on into the
  // next row's cells.
  auto offset = static_cast<uint16_t>((row - 1) * kBytesPerRow + (column - 1) * kBytesPerCell);
  if (cgaSnow_ || !isOneBlock(videoSegment_, offset, chars.size() * kBytesPerCell)) {
    writeCellByCell(offset, chars, attribute);
    return;
  }
  // Inside one segment and with no retrace to wait for, the cells are one block.
  uint8_t* cell = pc::machine().memory(videoSegment_, offset);
  for (char c : chars) {
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attribute;
    cell += kBytesPerCell;
  }
}

// Each cell after the retrace wait a colour adapter needs, the offset
// wrapping inside the segment.
void LocalScreen::writeCellByCell(uint16_t offset, std::string_view chars, uint8_t attribute) {
  pc::Machine& m = pc::machine();
  for (char c : chars) {
    if (cgaSnow_) waitForRetrace();
    // The address is worked out anew for each cell, because the offset may wrap from 0xFFFE to 0,
    // where a running pointer would leave the segment.
    uint8_t* cell = m.memory(videoSegment_, offset);
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attribute;
    offset = static_cast<uint16_t>(offset + kBytesPerCell);
  }
}

void biosSetCursor(int row, int column) {
  pc::Regs regs;
  regs.setAh(pc::video::kSetCursor);
  regs.setBh(kActivePage);
  regs.setDh(static_cast<uint8_t>(row - 1));
  regs.setDl(static_cast<uint8_t>(column - 1));
  videoCall(regs);
}

void biosCursorShape(uint8_t startLine, uint8_t endLine) {
  pc::Regs regs;
  regs.setAh(pc::video::kCursorShape);
  regs.setCh(startLine);
  regs.setCl(endLine);
  videoCall(regs);
}

// Only the shape changes, so the cursor keeps its position and biosNormalCursor shows it again
// there.
void biosHideCursor() {
  biosCursorShape(pc::video::kCursorHiddenBit, 0);
}

void biosNormalCursor() {
  biosCursorShape(kCursorNormalStart, kCursorNormalEnd);
}

// Both corners belong to the rectangle: rows 3 to 25 and columns 1 to 80 become 2 to 24 and 0 to
// 79, and rows above the top stay untouched.
void biosScrollUp(int top, int left, int bottom, int right, uint8_t attribute) {
  pc::Regs regs;
  regs.setAh(pc::video::kScrollUp);
  // The line count must not be 0, which the BIOS takes as a request to blank the whole rectangle.
  regs.setAl(kScrollOneLine);
  regs.setBh(attribute);
  regs.setCh(static_cast<uint8_t>(top - 1));
  regs.setCl(static_cast<uint8_t>(left - 1));
  regs.setDh(static_cast<uint8_t>(bottom - 1));
  regs.setDl(static_cast<uint8_t>(right - 1));
  videoCall(regs);
}

}  // namespace lx::corvane
