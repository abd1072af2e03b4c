#include "platform/screen/crt.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/screen/byte_scan.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/video.h"
#include "platform/screen/video_bios.h"

namespace lx::pc::crt {

namespace {

constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

constexpr double kMsPerSecond = 1000.0;

// Empty polls of keyPressed in a row before the machine idles.
constexpr int kPollsBeforeIdle = 2;

}  // namespace

// The console's state: the window in 0-based screen coordinates, the text
// attribute, the scan code an extended key still owes, and what keyPressed
// needs to tell a waiting program from a working one.
class CrtState {
 public:
  CrtState(Machine& m, Video& v, Keyboard& k) : machine(m), video(v), keyboard(k) { resetWindow(); }
  void resetWindow() { window = {0, 0, video.rows() - 1, Video::kColumns - 1}; }

  Machine& machine;
  Video& video;
  Keyboard& keyboard;
  Video::Rect window{};
  uint8_t attribute = Video::kNormalAttribute;
  std::optional<uint8_t> pendingScan;
  bool soundOn = false;
  int emptyPolls = 0;
};

namespace {

CrtState& stateOf(const Machine& m) {
  CrtState* s = m.findComponent<CrtState>();
  if (!s) throw std::logic_error("no local console");
  return *s;
}

CrtState& state() {
  return stateOf(machine());
}

// Every console call is a point where interrupts are delivered. The
// machine's interrupt check does not wait for the console's state.
CrtState& enter() {
  Machine& m = machine();
  CrtState& s = stateOf(m);
  m.deliverPending();
  return s;
}

// A key or output shows a working program: the polls count again from
// none, and the page the last poll saw no longer matters.
void resetPolls(CrtState& s) {
  s.emptyPolls = 0;
  s.video.forgetPageSeen();
}

// Output on the screen means the program is working, not waiting.
CrtState& enterOutput() {
  CrtState& s = enter();
  resetPolls(s);
  return s;
}

void lineFeed(CrtState& s, Video::Position& at) {
  if (at.row < s.window.bottom) {
    ++at.row;
  } else {
    s.video.scrollUp(s.window, 1, s.attribute);
  }
}

void put(CrtState& s, Video::Position& at, uint8_t ch) {
  switch (ch) {
    case kBel:
      s.video.bell();
      break;
    case kBackspace:
      if (at.column > s.window.left) --at.column;
      break;
    case kLineFeed:
      lineFeed(s, at);
      break;
    case kCarriageReturn:
      at.column = s.window.left;
      break;
    default:
      s.video.setCell(at.row, at.column, {ch, s.attribute});
      if (++at.column > s.window.right) {
        at.column = s.window.left;
        lineFeed(s, at);
      }
      break;
  }
}

// A byte put() draws: no control it acts on.
bool isDrawn(char c) {
  return c != kBel && c != kBackspace && c != kLineFeed && c != kCarriageReturn;
}

// How many characters put() draws on the cursor's row before it wraps: up
// to the window's right edge, or one when the cursor is right of the window.
size_t rowRoom(const CrtState& s, Video::Position at) {
  return at.column <= s.window.right ? static_cast<size_t>(s.window.right - at.column + 1) : 1;
}

// How many bytes from the start of text put() would draw on the cursor's
// row before it wraps.
size_t drawnRun(const CrtState& s, Video::Position at, std::string_view text) {
  const std::string_view within = text.substr(0, rowRoom(s, at));
  // Above CR every byte is drawn; below it, some are.
  size_t run = runAbove(within, kCarriageReturn);
  while (run < within.size() && isDrawn(within[run])) ++run;
  return run;
}

}  // namespace

void installCrt(Machine& m) {
  Video* video = m.findComponent<Video>();
  Keyboard* keyboard = m.findComponent<Keyboard>();
  if (!video || !keyboard) throw std::logic_error("console needs video and keyboard");
  m.addComponent(std::make_unique<CrtState>(m, *video, *keyboard));
}

bool keyPressed() {
  CrtState& s = state();
  s.machine.servicePoint();
  if (s.pendingScan || s.keyboard.peekKey(Keyboard::KeySet::Standard)) {
    resetPolls(s);
    return true;
  }
  if (s.emptyPolls == 0) {
    // Output since the last poll shows a working program already: whether
    // the screen changed too does not count, only what it shows now.
    s.video.keepPageSeen();
  } else if (s.video.pageChangedSinceSeen()) {
    s.emptyPolls = 0;
  }
  if (++s.emptyPolls <= kPollsBeforeIdle) return false;
  s.machine.idle();
  return s.keyboard.peekKey(Keyboard::KeySet::Standard).has_value();
}

uint8_t readKey() {
  CrtState& s = enter();
  resetPolls(s);
  if (s.pendingScan) {
    uint8_t scan = *s.pendingScan;
    s.pendingScan.reset();
    return scan;
  }
  uint16_t key = s.keyboard.waitKey(Keyboard::KeySet::Standard);
  if (keys::charOf(key) == kExtendedKeyLead) s.pendingScan = keys::scanOf(key);
  return keys::charOf(key);
}

void window(int x1, int y1, int x2, int y2) {
  CrtState& s = enter();
  if (x1 < 1 || y1 < 1 || x2 > Video::kColumns || y2 > s.video.rows() || x1 > x2 || y1 > y2) {
    return;
  }
  s.window = {y1 - 1, x1 - 1, y2 - 1, x2 - 1};
  s.video.setCursor({s.window.top, s.window.left});
}

void gotoXY(int x, int y) {
  CrtState& s = enterOutput();
  int width = s.window.right - s.window.left + 1;
  int height = s.window.bottom - s.window.top + 1;
  if (x < 1 || y < 1 || x > width || y > height) return;
  s.video.setCursor({s.window.top + y - 1, s.window.left + x - 1});
}

int whereX() {
  CrtState& s = enter();
  return s.video.cursor().column - s.window.left + 1;
}
int whereY() {
  CrtState& s = enter();
  return s.video.cursor().row - s.window.top + 1;
}
int windowTop() {
  return enter().window.top + 1;
}
int windowBottom() {
  return enter().window.bottom + 1;
}
int windowLeft() {
  return enter().window.left + 1;
}
int windowRight() {
  return enter().window.right + 1;
}
int screenRows() {
  return enter().video.rows();
}

void textMode(uint8_t mode) {
  CrtState& s = enterOutput();
  s.video.setMode(mode);
  s.resetWindow();
  s.attribute = Video::kNormalAttribute;
}

void clrScr() {
  CrtState& s = enterOutput();
  s.video.scrollUp(s.window, 0, s.attribute);
  s.video.setCursor({s.window.top, s.window.left});
}

void clrEol() {
  CrtState& s = enterOutput();
  Video::Position at = s.video.cursor();
  s.video.scrollUp({at.row, at.column, at.row, s.window.right}, 0, s.attribute);
}

void setTextAttr(uint8_t attribute) {
  enter().attribute = attribute;
}
uint8_t textAttr() {
  return enter().attribute;
}

void textColor(uint8_t colour) {
  CrtState& s = enter();
  s.attribute = static_cast<uint8_t>((s.attribute & video::kBackgroundBits) |
                                     (colour & (video::kForegroundBits | video::kBlinkBit)));
}

void textBackground(uint8_t colour) {
  CrtState& s = enter();
  s.attribute = static_cast<uint8_t>((s.attribute & ~video::kBackgroundBits) |
                                     ((colour & video::kColourBits) << video::kBackgroundShift));
}

namespace {

// What put() does for each of the run's characters, all drawn and all on
// the cursor's row, in one pass along the row.
void placeDrawn(CrtState& s, Video::Position& at, std::string_view run) {
  s.video.writeRun(at, run, s.attribute);
  at.column += static_cast<int>(run.size());
  if (at.column > s.window.right) {
    at.column = s.window.left;
    lineFeed(s, at);
  }
}

void writeText(CrtState& s, std::string_view text) {
  Video::Position at = s.video.cursor();
  size_t i = 0;
  while (i < text.size()) {
    if (!isDrawn(text[i])) {
      put(s, at, static_cast<uint8_t>(text[i++]));
      continue;
    }
    const size_t run = drawnRun(s, at, text.substr(i));
    placeDrawn(s, at, text.substr(i, run));
    i += run;
  }
  s.video.setCursor(at);
}

// writeText for a text of drawn bytes only: rows' worth at a time.
void writeDrawnText(CrtState& s, std::string_view text) {
  Video::Position at = s.video.cursor();
  while (!text.empty()) {
    const size_t run = std::min(text.size(), rowRoom(s, at));
    placeDrawn(s, at, text.substr(0, run));
    text.remove_prefix(run);
  }
  s.video.setCursor(at);
}

}  // namespace

void write(std::string_view text) {
  writeText(enterOutput(), text);
}

void writeIn(uint8_t attribute, std::string_view text) {
  CrtState& s = enterOutput();
  s.attribute = attribute;
  writeText(s, text);
}

void writeDrawnIn(uint8_t attribute, std::string_view text) {
  CrtState& s = enterOutput();
  s.attribute = attribute;
  writeDrawnText(s, text);
}

void writeLn(std::string_view text) {
  write(text);
  write("\r\n");
}

void sound(unsigned) {
  CrtState& s = enter();
  if (!s.soundOn) s.video.bell();
  s.soundOn = true;
}

void noSound() {
  enter().soundOn = false;
}

void delay(uint32_t delayMs) {
  CrtState& s = enter();
  Clock& clock = s.machine.clock();
  if (clock.realMsPerClockMs() <= 0) {
    // A manual clock only moves when told: the delay moves it.
    clock.delayMs(delayMs);
    s.machine.servicePoint();
    return;
  }
  const int64_t until = clock.nowMs() + delayMs;
  constexpr double kTickMs = kMsPerSecond / kTicksPerSecond;
  for (int64_t left = until - clock.nowMs(); left > 0; left = until - clock.nowMs()) {
    // Idle while a whole tick is left (interrupts and links keep going), then
    // wait out the rest exactly.
    if (left > kTickMs) {
      s.machine.idle();
    } else {
      clock.delayMs(static_cast<uint32_t>(left));
    }
  }
  s.machine.servicePoint();
}

}  // namespace lx::pc::crt
