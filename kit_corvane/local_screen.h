// The local screen module: which text memory the display uses, what adapter
// drives it, direct writes into that memory (with the colour adapter's
// retrace wait against snow), and the few video BIOS services the kit calls.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/short_str.h"

namespace lx::corvane {

enum class Adapter : uint8_t { Mda = 0, Cga = 1, Ega = 2, Mcga = 3, Vga = 4 };

// Asks the video BIOS, most capable adapter first.
Adapter detectAdapter();

class LocalScreen {
 public:
  LocalScreen() = default;
  // A screen with its settings given (tests; start() is not needed then).
  LocalScreen(uint16_t videoSegment, bool cgaSnow)
      : videoSegment_(videoSegment), cgaSnow_(cgaSnow) {}

  // The module's start: the video mode decides the segment, the adapter
  // whether writes wait for the retrace.
  void start();

  uint16_t videoSegment() const { return videoSegment_; }
  Adapter adapter() const { return adapter_; }
  bool cgaSnow() const { return cgaSnow_; }

  // The text's characters from (row, column) on, in order, each with the
  // attribute; screen rows and columns from 1.
  void fastWrite(int row, int column, std::string_view text, uint8_t attribute);

 private:
  void waitForRetrace();
  void writeCellByCell(uint16_t offset, std::string_view chars, uint8_t attribute);

  uint16_t videoSegment_ = 0xB800;
  Adapter adapter_ = Adapter::Cga;
  bool cgaSnow_ = false;
};

// Video BIOS services (page 0; rows and columns from 1).
uint8_t biosVideoMode();
void biosSetCursor(int row, int column);
void biosCursorShape(uint8_t startLine, uint8_t endLine);
void biosHideCursor();
void biosNormalCursor();
// Scrolls the screen rectangle up one line, blanking the bottom row with
// the attribute.
void biosScrollUp(int top, int left, int bottom, int right, uint8_t attribute);

}  // namespace lx::corvane
