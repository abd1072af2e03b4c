/*
 * Turns an extended key from the sysop's keyboard into an action on the call and an answer for the
 * key read that caught it. act picks the normal or the chat table by the reader, then redraws the
 * status bar, so an action that only flips a flag needs no drawing of its own. The answer tells
 * the read to return, with a key or an arrow, or to go on waiting. What the keys change lives
 * mostly in the shared KitState, and the chat table falls back on the normal one for keys it does
 * not treat itself.
 */
#include "kit_velora/sysop_keys.h"

#include <algorithm>

#include "core/str_util.h"
#include "kit_velora/close_down.h"
#include "kit_velora/screen_save.h"
#include "kit_velora/status_bar.h"
#include "platform/screen/crt.h"

namespace lx::velora {

namespace {

constexpr uint8_t kClearAttribute = 0x07;
constexpr uint8_t kLineCountBarHidden = 0;
constexpr uint8_t kLineCountBarShown = 2;

SysopKeyResult returns(uint8_t key, ArrowKey arrow = ArrowKey::None) {
  return {SysopKeyResult::Then::Return, key, arrow};
}
SysopKeyResult waitsOn() {
  return {SysopKeyResult::Then::WaitOn, 0, ArrowKey::None};
}

// Blanks the two status rows, whatever window is set.
void clearStatusRows() {
  uint8_t attribute = pc::crt::textAttr();
  // CRT coordinates count from the window's corner, so the window must cover the top rows before
  // gotoXY. It is left set that way: the caller has to set the output window again.
  pc::crt::window(1, 1, LocalScreen::kColumns, LocalScreen::kStatusBarRows);
  // clrEol fills with the current attribute, so the bar's colours would stay on the blanked rows
  // without this.
  pc::crt::setTextAttr(kClearAttribute);
  for (int row = 1; row <= LocalScreen::kStatusBarRows; ++row) {
    pc::crt::gotoXY(1, row);
    pc::crt::clrEol();
  }
  pc::crt::setTextAttr(attribute);
}

}  // namespace

SysopKeyResult SysopKeys::act(uint8_t scanCode, KeyReader reader) {
  SysopKeyResult result = reader == KeyReader::Chat ? actInChat(scanCode) : actNormal(scanCode);
  drawStatusBar(kit_);
  return result;
}

SysopKeyResult SysopKeys::actNormal(uint8_t scanCode) {
  records::DropRecord& drop = kit_.drop;
  switch (scanCode) {
    case keys::kScanUp:
      return returns(0, ArrowKey::Up);
    case keys::kScanDown:
      return returns(0, ArrowKey::Down);
    case keys::kScanLeft:
      return returns(0, ArrowKey::Left);
    case keys::kScanRight:
      return returns(0, ArrowKey::Right);
    // Both keys open the line chat and differ only in the style, 1 or 2, that picks the opening
    // display file. Enter goes back as the key, so the read the chat interrupted ends.
    case keys::kScanF1:
    case keys::kScanF2:
      services_.lineChat(scanCode == keys::kScanF1 ? 1 : 2);
      return returns(keys::kCharEnter);
    case keys::kScanF3:
      services_.splitChat();
      return returns(keys::kCharEnter);
    case keys::kScanF10:
      toggleStatusBar();
      return waitsOn();
    case keys::kScanAltA:
      toggleTerminalMode();
      return waitsOn();
    case keys::kScanAltI:
      cycleStatusPages();
      return waitsOn();
    case keys::kScanAltM:
      switchScreenHeight();
      return waitsOn();
    case keys::kScanAltC:
    case keys::kScanF7:
      drop.setStatusFlagC(!drop.statusFlagC());
      return waitsOn();
    case keys::kScanAltV:
      services_.localFileView();
      return returns(0);
    case keys::kScanPgUp:
      moveTime(sysop_keys::kTimeStepSeconds);
      return returns(0);
    case keys::kScanPgDn:
      moveTime(-sysop_keys::kTimeStepSeconds);
      return returns(0);
    case keys::kScanAltF:
      drop.setStatusFlagF(!drop.statusFlagF());
      return waitsOn();
    case keys::kScanAltG:
      kit_.online().sysopFlagG = !kit_.online().sysopFlagG;
      return waitsOn();
    case keys::kScanAltH:
      closeDown(kit_, close_code::kNormal, "Sysop hangup.", HangUp::Yes);
    case keys::kScanAltX:
      closeDown(kit_, close_code::kSysopExit, "Sysop exit.", HangUp::No);
    case keys::kScanAltQ:
      toggleCapture();
      return waitsOn();
    default:
      break;
  }
  // The scan codes run from Shift-F1 to Ctrl-F10 without a gap and macros count from 1: Shift-F3
  // writes macro 3, Ctrl-F1 macro 11.
  if (scanCode >= sysop_keys::kFirstMacro && scanCode <= sysop_keys::kLastMacro) {
    output_.writeText(kit_.nodeConfig.sysopMacro(scanCode - sysop_keys::kFirstMacro + 1));
    return returns(0);
  }
  if (scanCode >= keys::kScanAlt1 && scanCode <= keys::kScanAlt0) {
    // The offset is one less than the scan code of Alt-1, so Alt-2 gives page 2 and Alt-0, last in
    // the row, page 10.
    kit_.online().statusPage = static_cast<uint8_t>(scanCode - sysop_keys::kAltPageOffset);
    return waitsOn();
  }
  return returns(0);
}

// Inside a chat the keys that would start another chat, change the screen
// or show something else do nothing, and every key is answered at once.
SysopKeyResult SysopKeys::actInChat(uint8_t scanCode) {
  switch (scanCode) {
    case keys::kScanF1:
      return returns(keys::kCharEsc);
    case keys::kScanF2:
    case keys::kScanF3:
    case keys::kScanAltI:
    case keys::kScanAltM:
    case keys::kScanAltG:
    case keys::kScanAltV:
    case keys::kScanF7:
      return returns(0);
    case keys::kScanAltS:
      // This flag has a key only inside a chat; actNormal has no case for it and answers 0.
      kit_.drop.setStatusFlagS(!kit_.drop.statusFlagS());
      return returns(0);
    default:
      // Only the arrow is kept from the normal answer; its key and any WaitOn are dropped. Alt-Q
      // in a chat still toggles the capture, but the reader gets key 0 at once.
      return returns(0, actNormal(scanCode).arrow);
  }
}

void SysopKeys::toggleStatusBar() {
  // Setting a CRT window homes the cursor, so its place is read before the windows change and put
  // back last.
  ScreenPoint cursor = localCursor();
  OnlineState& online = kit_.online();
  if (kit_.drop.statusBarShown()) {
    kit_.drop.setStatusBarShown(false);
    clearStatusRows();
    online.lineCount = kLineCountBarHidden;
    local_.setOutputWindow();
  } else {
    kit_.drop.setStatusBarShown(true);
    online.lineCount = kLineCountBarShown;
    local_.setOutputWindow();
    drawStatusBar(kit_);
  }
  // The text stays where it is on the screen; only the window moves.
  setLocalCursor(cursor);
}

void SysopKeys::toggleTerminalMode() {
  ShortStr mode = kit_.ansiMode() ? "ASC" : "ANS";
  kit_.drop.setStr(records::drop_record::kTerminalMode, records::drop_record::kTerminalModeCapacity,
                   mode);
}

// statusCycle is the offset from page 17 for this press and is raised afterwards: with 2 in it the
// page becomes 19 and the count 3.
void SysopKeys::cycleStatusPages() {
  OnlineState& online = kit_.online();
  if (online.statusCycle < sysop_keys::kStatusCycleLength) {
    online.statusPage = static_cast<uint8_t>(online.statusCycle + sysop_keys::kFirstCyclePage);
  } else {
    online.statusCycle = 0;
    online.statusPage = sysop_keys::kFirstStatusPage;
  }
  ++online.statusCycle;
}

// Between a 25-line and a 50-line local screen; the video mode stays, only
// the kit's use of the rows changes.
void SysopKeys::switchScreenHeight() {
  records::NodeConfig& config = kit_.nodeConfig;
  OnlineState& online = kit_.online();
  drawStatusBar(kit_);
  // Saved before the clear below would lose the text, and while the height flags still describe
  // the old screen; the restore runs under the new flags.
  SavedScreen saved = saveLocalScreen(config);
  bool toTall = config.screen25Lines();
  online.screenLines = toTall ? OnlineState::kTallScreenLines : OnlineState::kShortScreenLines;
  // The two flags are kept as opposites, so both change together from the value read before either
  // was touched.
  config.setScreen50Lines(toTall);
  config.setScreen25Lines(!toTall);

  // clrScr clears only the current window, so it is opened to the full screen first; otherwise
  // rows outside the output window would keep old text.
  pc::crt::window(1, 1, LocalScreen::kColumns, pc::crt::screenRows());
  pc::crt::clrScr();
  local_.setOutputWindow();
  drawStatusBar(kit_);
  ScreenPoint cursor = saved.cursor;
  // A cursor in the lower part of the tall screen has no such row on the short one, so it moves up
  // by one short screen: with 25 rows, row 40 becomes 15.
  if (!toTall && cursor.row > OnlineState::kShortScreenLines) {
    cursor.row -= OnlineState::kShortScreenLines;
  }
  saved.cursor = cursor;
  restoreLocalScreen(config, saved);
  setNormalCursorShape();
}

void SysopKeys::moveTime(int32_t seconds) {
  OnlineState& online = kit_.online();
  // The sum is made in 64 bits and clamped, so repeated presses stop at the 32-bit limits instead
  // of overflowing. The new figure is stored before timeCheck runs.
  int64_t moved = static_cast<int64_t>(online.startSecondsLeft) + seconds;
  online.startSecondsLeft = static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
  supervision_.timeCheck();
}

void SysopKeys::toggleCapture() {
  records::DropRecord& drop = kit_.drop;
  if (drop.captureOn()) {
    kit_.capture.close();
    drop.setCaptureOn(false);
    return;
  }
  drop.setCaptureOn(true);
  ShortStr name = "VLRCAP." + intToText(drop.bbsNodeNumber(), 0);
  kit_.capture.open(hostPath(kit_.nodeConfig.captureDirectory(), name));
}

}  // namespace lx::velora
