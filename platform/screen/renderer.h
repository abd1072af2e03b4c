// Draws the emulated PC's text screen on the sysop's terminal: CP437
// glyphs as UTF-8, the 16 PC colours (or as many as the terminal has),
// blink, the hardware cursor. Only the cells that changed are drawn, at
// service points, at most once a frame.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/screen/terminal.h"
#include "platform/screen/video.h"

namespace lx::pc {

// What an attribute byte shows: PC colour numbers 0..15.
struct CellColours {
  int foreground;
  int background;
  bool blink;
};
// Bit 7 is blink while blinking is selected, else the background's intensity.
CellColours cellColours(uint8_t attribute, bool blinkEnabled);
// curses numbers its eight colours red-green-blue where the PC has
// blue-green-red; the intensity bit stays.
int cursesColour(int pcColour);

// A text screen as the renderer draws it: the machine's own video memory,
// or a copy a console keeps of a node's.
struct ScreenView {
  int rows = Video::kDefaultRows;
  int columns = Video::kColumns;
  const uint8_t* cells = nullptr;  // rows * columns cells: character, attribute
  bool blinkEnabled = true;
  bool visible = true;  // false: the picture is switched off, shown black
  Video::Position cursor;
  bool cursorShown = true;
};
ScreenView viewOf(const Video& video);

class Renderer final : public IdleSource {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{30};

  // Draws the video adapter's active page at service points.
  Renderer(const Video& video, Terminal& terminal);
  // Draws only what it is given.
  explicit Renderer(Terminal& terminal);

  void addPollFds(std::vector<pollfd>&) override {}
  // Draws when a frame is due.
  void service() override;
  // Draws the changes now.
  void draw();
  void draw(const ScreenView& view);
  // The next draw redraws every cell (after a resize).
  void invalidate();

 private:
  enum class ColourDepth : uint8_t { None, Eight, Sixteen };
  void setUpColours();
  void drawCell(int row, int column, uint8_t ch, uint8_t attribute, bool blinkEnabled);
  void placeCursor(const ScreenView& view);

  const Video* video_ = nullptr;
  Terminal& terminal_;
  ColourDepth depth_ = ColourDepth::None;
  std::vector<uint8_t> shown_;
  bool shownBlink_ = true;
  bool shownRefresh_ = true;
  const uint8_t* shownPage_ = nullptr;
  int cursorVisibility_ = -1;
  std::chrono::steady_clock::time_point lastFrame_{};
};

}  // namespace lx::pc
