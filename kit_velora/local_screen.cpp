/*
 * Joins the ANSI interpreter to the console: text given to the ansiLocal methods goes to the
 * interpreter in the shared kit state, which calls back into this object's cursor, attribute and
 * write methods. The sysop-only writes go straight to the console and leave the interpreter's
 * colours and open sequence untouched. Both paths share one console window and cursor, so the
 * window must be set before rows are counted.
 */
#include "kit_velora/local_screen.h"

#include <algorithm>
#include <string_view>

#include "kit_velora/status_bar.h"
#include "platform/screen/crt.h"

namespace lx::velora {

namespace {

constexpr size_t kWriteLocalLimit = 254;
constexpr std::string_view kNewLine = "\r\n";
constexpr uint8_t kOtherBackground = 7;
constexpr uint8_t kOtherForeground = 3;

// An upper-case hexadecimal digit's value, or the fallback.
uint8_t hexColour(char c, uint8_t fallback) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return fallback;
}

}  // namespace

int LocalScreen::lastRow() const {
  // The smaller height wins: screenLines 50 on a 25-row screen gives 25.
  return std::min<int>(kit_.online().screenLines, pc::crt::screenRows());
}

void LocalScreen::setOutputWindow() {
  int top = kit_.drop.statusBarShown() ? kStatusBarRows + 1 : 1;
  pc::crt::window(1, top, kColumns, lastRow());
}

void LocalScreen::ansiLocalPutChar(char c) {
  kit_.ansi.putChar(c, *this);
}

void LocalScreen::ansiLocalPutChars(std::string_view text) {
  kit_.ansi.putChars(text, *this);
}

void LocalScreen::ansiLocalLineEnd() {
  kit_.ansi.lineEnd(*this);
}

void LocalScreen::writeDirect(const ShortStr& text) {
  pc::crt::write(text.view());
}

void LocalScreen::newLine() {
  // What writeLn("") does: its empty write moves nothing.
  pc::crt::write(kNewLine);
}

void LocalScreen::clearLocalScreen() {
  if (kit_.drop.statusBarShown()) {
    // The window is widened to row 1 first so that the clear takes in the bar's rows too; the bar
    // is redrawn only after that.
    pc::crt::window(1, 1, kColumns, lastRow());
    pc::crt::clrScr();
    setOutputWindow();
    drawStatusBar(kit_);
  } else {
    setOutputWindow();
    pc::crt::clrScr();
  }
  pc::crt::gotoXY(1, 1);
}

void LocalScreen::writeLocal(const ShortStr& text) {
  size_t end = std::min(text.length(), kWriteLocalLimit);
  size_t p = 1;
  while (p <= end) {
    if (text.copy(p, 5) == "@CLS@") {
      clearLocalScreen();
      p += 5;
    } else if (text.at(p) == '@' && text.at(p + 1) == 'X' && p + 3 <= text.length()) {
      // "@X1F" gives background 1 and foreground 15; a lower-case digit takes the fallback, so
      // "@X1f" gives foreground 3.
      pc::crt::textBackground(hexColour(text.at(p + 2), kOtherBackground));
      pc::crt::textColor(hexColour(text.at(p + 3), kOtherForeground));
      p += 4;
    } else {
      char c = text.at(p++);
      pc::crt::write(std::string_view(&c, 1));
    }
  }
}

int LocalScreen::whereX() {
  return pc::crt::whereX();
}
int LocalScreen::whereY() {
  return pc::crt::whereY();
}
void LocalScreen::gotoXY(int column, int row) {
  pc::crt::gotoXY(column, row);
}
int LocalScreen::windowRows() {
  // Both edges belong to the window: top 3 and bottom 25 make 23 rows.
  return pc::crt::windowBottom() - pc::crt::windowTop() + 1;
}
void LocalScreen::setAttribute(uint8_t attribute) {
  pc::crt::setTextAttr(attribute);
}
void LocalScreen::writeChar(char c) {
  pc::crt::write(std::string_view(&c, 1));
}
void LocalScreen::writeChars(std::string_view text) {
  pc::crt::write(text);
}
void LocalScreen::writeCharsIn(std::string_view text, uint8_t attribute) {
  pc::crt::writeIn(attribute, text);
}
void LocalScreen::writePlainIn(std::string_view text, uint8_t attribute) {
  pc::crt::writeDrawnIn(attribute, text);
}

void LocalScreen::putCharInPlace(char c) {
  // Read before the write, which moves the cursor on.
  int x = whereX();
  int y = whereY();
  writeChar(c);
  gotoXY(x, y);
}

void LocalScreen::clearToEndOfLine() {
  pc::crt::clrEol();
}
int LocalScreen::screenLines() {
  return kit_.online().screenLines;
}
int LocalScreen::callerLines() {
  return kit_.callerLines();
}

}  // namespace lx::velora
