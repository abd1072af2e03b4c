/*
 * Paints a PC text page through curses and remembers the bytes it last painted, so that a later
 * pass touches only cells that differ. The timed path runs from service through draw to a
 * ScreenView made from the video adapter; a caller with cells of its own can pass a view directly.
 * The colour pairs are set up once at construction, and the depth chosen there decides how
 * drawCell maps each attribute. The cursor is placed after the cells, because writing cells moves
 * the curses cursor too.
 */
#include "platform/screen/renderer.h"

#include <curses.h>

#include "platform/screen/cp437.h"
#include "platform/screen/video_bios.h"

namespace lx::pc {

namespace {

constexpr uint8_t kBackgroundWithBrightBits = 0x0F;  // bit 7 a bright background
constexpr int kBlueBit = 0x01;
constexpr int kGreenBit = 0x02;
constexpr int kRedBit = 0x04;
constexpr int kBlueToRedShift = 2;

constexpr int kPcColours = 16;
constexpr int kBaseColours = 8;
constexpr uint8_t kBlankCell = ' ';
constexpr uint8_t kBlankAttribute = 0x00;

constexpr int kCursorInvisible = 0;
constexpr int kCursorNormal = 1;

}  // namespace

// Attribute 9Eh gives foreground 14 on background 1 with blink while blinking is enabled, and
// foreground 14 on background 9 without blink otherwise.
CellColours cellColours(uint8_t attribute, bool blinkEnabled) {
  int foreground = attribute & video::kForegroundBits;
  if (blinkEnabled) {
    return {foreground, (attribute >> video::kBackgroundShift) & video::kColourBits,
            (attribute & video::kBlinkBit) != 0};
  }
  return {foreground, (attribute >> video::kBackgroundShift) & kBackgroundWithBrightBits, false};
}

// Swaps bits 0 and 2 and keeps green and intensity: PC blue 1 becomes 4, and bright red 12 becomes
// 9.
int cursesColour(int pcColour) {
  return (pcColour & (video::kBrightBit | kGreenBit)) | ((pcColour & kBlueBit) << kBlueToRedShift) |
         ((pcColour & kRedBit) >> kBlueToRedShift);
}

// The view points at the page instead of copying it, so draw() makes a new one each time and picks
// up a change of page or mode.
ScreenView viewOf(const Video& video) {
  ScreenView view;
  view.rows = video.rows();
  view.columns = video.columns();
  view.cells = video.pageBytes();
  view.blinkEnabled = video.blinkEnabled();
  view.visible = video.refreshEnabled();
  view.cursor = video.cursor();
  view.cursorShown = !video.cursorHidden();
  return view;
}

Renderer::Renderer(const Video& video, Terminal& terminal) : video_(&video), terminal_(terminal) {
  setUpColours();
}

// Here video_ stays null, so service and the draw without arguments paint nothing.
Renderer::Renderer(Terminal& terminal) : terminal_(terminal) {
  setUpColours();
}

void Renderer::setUpColours() {
  terminal_.select();
  int colours = terminal_.colours() >= kPcColours ? kPcColours : kBaseColours;
  // Eight colours need 64 pairs and sixteen need 256. With fewer, depth_ stays None and drawCell
  // has only reverse, bold and blink to work with.
  if (terminal_.colours() < kBaseColours || terminal_.colourPairs() < colours * colours) return;
  depth_ = colours == kPcColours ? ColourDepth::Sixteen : ColourDepth::Eight;
  // Pair 0 becomes black on black, so that every pair of colours has a
  // number below colours squared (an 8-colour terminal often has just 64).
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int bg = 0; bg < colours; ++bg) {
    for (int fg = 0; fg < colours; ++fg) {
      // drawCell computes the same number from the colours, so the two formulas must change
      // together. Yellow 14 on blue 1 is pair 14 + 16 * 1 = 30 at sixteen colours. Pair 0 is left
      // out because curses reserves it for the default colours set above.
      if (fg + bg > 0) init_extended_pair(fg + colours * bg, cursesColour(fg), cursesColour(bg));
    }
  }
}

// An empty copy no longer matches the size of the page, which makes the next draw a full one.
void Renderer::invalidate() {
  shown_.clear();
}

void Renderer::service() {
  auto now = std::chrono::steady_clock::now();
  // A call that comes too early draws nothing and leaves lastFrame_ alone; the change is still
  // found by comparison at a later call.
  if (now - lastFrame_ < kFrameInterval) return;
  lastFrame_ = now;
  draw();
}

void Renderer::drawCell(int row, int column, uint8_t ch, uint8_t attribute, bool blinkEnabled) {
  CellColours colours = cellColours(attribute, blinkEnabled);
  attr_t attrs = colours.blink ? A_BLINK : A_NORMAL;
  int pair = 0;
  switch (depth_) {
    case ColourDepth::Sixteen:
      pair = colours.foreground + kPcColours * colours.background;
      break;
    case ColourDepth::Eight:
      // Bright foregrounds become bold; bright backgrounds are lost.
      pair = colours.foreground % kBaseColours + kBaseColours * (colours.background % kBaseColours);
      if (colours.foreground & video::kBrightBit) attrs |= A_BOLD;
      break;
    case ColourDepth::None:
      if (colours.background != 0) attrs |= A_REVERSE;
      if (colours.foreground & video::kBrightBit) attrs |= A_BOLD;
      break;
  }
  wchar_t glyph[] = {static_cast<wchar_t>(cp437Glyph(ch)), L'\0'};
  cchar_t cell;
  // ncurses takes an extended pair number through the last argument, as an int pointer, and then
  // ignores the short one before it.
  setcchar(&cell, glyph, attrs, 0, &pair);
  mvadd_wch(row, column, &cell);
}

void Renderer::placeCursor(const ScreenView& view) {
  Video::Position at = view.cursor;
  bool visible = view.visible && view.cursorShown && at.row < view.rows && at.column < view.columns;
  int visibility = visible ? kCursorNormal : kCursorInvisible;
  // cursorVisibility_ starts at -1, which matches neither state, so the first call does set the
  // terminal's cursor.
  if (visibility != cursorVisibility_) {
    curs_set(visibility);
    cursorVisibility_ = visibility;
  }
  if (visible) move(at.row, at.column);
}

void Renderer::draw() {
  if (video_) draw(viewOf(*video_));
}

void Renderer::draw(const ScreenView& view) {
  if (!terminal_.active() || !view.cells) return;
  terminal_.select();
  const int rows = view.rows;
  const int columns = view.columns;
  const size_t bytes = static_cast<size_t>(rows) * columns * Video::kBytesPerCell;
  const uint8_t* page = view.cells;
  // A new page, size, blink mode or visibility means the remembered bytes no longer describe what
  // the terminal shows, even where they are equal.
  bool full = shown_.size() != bytes || page != shownPage_ || shownBlink_ != view.blinkEnabled ||
              shownRefresh_ != view.visible;
  // The zeros only give the copy its size. The full flag must still force the drawing, since a
  // real cell may hold character 0 with attribute 0.
  if (full) shown_.assign(bytes, 0);
  bool showing = view.visible;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      size_t at = (static_cast<size_t>(row) * columns + column) * Video::kBytesPerCell;
      uint8_t ch = showing ? page[at] : kBlankCell;
      uint8_t attribute = showing ? page[at + 1] : kBlankAttribute;
      if (!full && shown_[at] == ch && shown_[at + 1] == attribute) continue;
      drawCell(row, column, ch, attribute, view.blinkEnabled);
      shown_[at] = ch;
      shown_[at + 1] = attribute;
    }
  }
  shownPage_ = page;
  shownBlink_ = view.blinkEnabled;
  shownRefresh_ = showing;
  placeCursor(view);
  refresh();
}

}  // namespace lx::pc
