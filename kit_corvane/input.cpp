#include "kit_corvane/input.h"

#include "kit_corvane/kit_close.h"
#include "kit_corvane/output.h"
#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/serial_state.h"
#include "kit_corvane/serial/tick_timer.h"
#include "kit_corvane/status_line.h"
#include "kit_corvane/time_account.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"

namespace lx::corvane {

namespace {

constexpr int kKitEndExitCode = 0;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kExtendedKeyLead = 0;
constexpr uint8_t kBracket = '[';

// The sysop's keys: scan codes of the extended keys.
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanShiftF1 = 0x54;
constexpr uint8_t kScanShiftF10 = 0x5D;
constexpr uint8_t kScanCtrlF1 = 0x5E;
constexpr uint8_t kScanCtrlF10 = 0x67;
constexpr uint8_t kScanAltA = 0x1E;
constexpr uint8_t kScanAltS = 0x1F;
constexpr uint8_t kScanAltC = 0x2E;
constexpr uint8_t kScanAltF = 0x21;
constexpr uint8_t kScanAltQ = 0x10;
constexpr uint8_t kScanAltH = 0x23;
constexpr uint8_t kScanAltX = 0x2D;

constexpr size_t kFirstShiftMacro = 1;
constexpr size_t kFirstCtrlMacro = 11;

constexpr const char* kTwoMinuteWarning = "\r\nWarning only 2 minutes left!!!\r\n\n";

// The caller's cursor sequences: ESC "[" and the letter.
ArrowKey arrowOfSequence(uint8_t final) {
  switch (final) {
    case 'A':
      return ArrowKey::Up;
    case 'B':
      return ArrowKey::Down;
    case 'C':
      return ArrowKey::Right;
    case 'D':
      return ArrowKey::Left;
    default:
      return ArrowKey::None;  // "[H", "[K" and anything else: taken, nothing set
  }
}

}  // namespace

void Input::endVisit() {
  closeKit(kit_);
  pc::dos::terminate(kKitEndExitCode);
}

void Input::checkCarrier() {
  if (kit_.localMode() || comCarrier(kit_.port)) return;
  kit_.drop.setCarrierLost(true);
  endVisit();
}

void Input::checkTimeUsedUp() {
  if (secondsLeft(kit_) <= 0) endVisit();
}

std::optional<uint8_t> Input::awaitCallerByte() {
  TickTimer timer;
  timerStart(timer, kEscapeWaitTicks);
  for (;;) {
    if (comDriver().comRxReady(kit_.port)) {
      uint8_t c = 0;
      comDriver().comRead(kit_.port, c);
      return c;
    }
    if (timerExpired(timer)) return std::nullopt;
    // The wait stays supervised: a caller who hangs up or runs out of
    // time here is let go as anywhere else.
    checkCarrier();
    checkTimeUsedUp();
    pc::machine().idle();
  }
}

uint8_t Input::callerKey(ArrowKey& arrow) {
  uint8_t key = 0;
  comDriver().comRead(kit_.port, key);
  kit_.keySource = KeySource::Caller;
  if (key != kEscape) return key;
  const std::optional<uint8_t> first = awaitCallerByte();
  if (!first) return key;
  const std::optional<uint8_t> second = awaitCallerByte();
  if (second && *first == kBracket) arrow = arrowOfSequence(*second);
  return key;
}

uint8_t Input::localKey(ArrowKey& arrow) {
  const uint8_t key = pc::crt::readKey();
  kit_.keySource = KeySource::LocalKeyboard;
  arrow = ArrowKey::None;
  if (key == kEscape && kit_.chatActive) {
    kit_.chatActive = false;
    sysopChat();
    kit_.sysopActed = true;
    return key;
  }
  if (key == kExtendedKeyLead && pc::crt::keyPressed()) {
    sysopKey(pc::crt::readKey(), arrow);
    return 0;
  }
  return key;
}

void Input::sendMacro(size_t number) {
  output_.writeText(kit_.nodeConfig.sysopMacro(number));
  kit_.sysopActed = true;
}

void Input::redrawFlags() {
  if (kit_.statusShown()) status_.drawStatus(StatusPart::Flags);
}

void Input::toggleFlag(size_t offset) {
  kit_.drop.setU8(offset, kit_.drop.u8(offset) != 0 ? 0 : 1);
  redrawFlags();
}

void Input::toggleOutputMode() {
  kit_.outputMode = kit_.ansiMode() ? kModeAscii : kModeAnsi;
  redrawFlags();
}

void Input::toggleCapture() {
  const bool on = !kit_.captureOn();
  kit_.drop.setCaptureOn(on);
  if (on) {
    kit_.capture.open(kit_.capturePath());
  } else {
    kit_.capture.close();
  }
  redrawFlags();
}

void Input::toggleStatusLine() {
  const bool show = !kit_.statusShown();
  kit_.drop.setStatusBarShown(show);
  const int column = pc::crt::whereX();
  const int row = pc::crt::whereY();
  status_.setOutputWindow();
  if (show) {
    status_.drawStatus(StatusPart::Prepare);
    status_.drawStatus(StatusPart::All);
    pc::crt::gotoXY(column, row - kStatusRows);
  } else {
    status_.drawStatus(StatusPart::Blank);
    pc::crt::gotoXY(column, row + kStatusRows);
  }
  // The coded path goes on where the console is, never inside the status rows.
  output_.takeConsoleCursor();
}

void Input::sysopKey(uint8_t scan, ArrowKey& arrow) {
  if (scan >= kScanShiftF1 && scan <= kScanShiftF10) {
    sendMacro(kFirstShiftMacro + (scan - kScanShiftF1));
    return;
  }
  if (scan >= kScanCtrlF1 && scan <= kScanCtrlF10) {
    sendMacro(kFirstCtrlMacro + (scan - kScanCtrlF1));
    return;
  }
  if (scan == kScanAltH || scan == kScanAltX) endVisit();
  switch (scan) {
    case kScanF1:
      kit_.sysopActed = true;
      kit_.chatActive = !kit_.chatActive;
      sysopChat();
      // The chat's own waits cleared it; the wait that F1 broke into must
      // still see that the sysop acted.
      kit_.sysopActed = true;
      break;
    case kScanUp:
      arrow = ArrowKey::Up;
      break;
    case kScanDown:
      arrow = ArrowKey::Down;
      break;
    case kScanLeft:
      arrow = ArrowKey::Left;
      break;
    case kScanRight:
      arrow = ArrowKey::Right;
      break;
    case kScanHome:
    case kScanEnd:
      break;
    case kScanPgUp:
      addSeconds(kSysopTimeStepSeconds);
      break;
    case kScanPgDn:
      addSeconds(-kSysopTimeStepSeconds);
      break;
    case kScanAltA:
      toggleOutputMode();
      break;
    case kScanAltS:
      toggleFlag(records::drop_record::kStatusFlagS);
      break;
    case kScanAltC:
      toggleFlag(records::drop_record::kStatusFlagC);
      break;
    case kScanAltF:
      toggleFlag(records::drop_record::kStatusFlagF);
      break;
    case kScanAltQ:
      toggleCapture();
      break;
    case kScanF10:
      toggleStatusLine();
      break;
    default:
      break;
  }
}

void Input::addSeconds(int16_t n) {
  addSecondsToRecord(kit_, n);
  if (kit_.statusShown()) status_.drawStatus(StatusPart::Time);
}

void Input::supervise() {
  const int32_t left = secondsLeft(kit_);
  if (left <= 0) endVisit();
  if (left <= kWarningSeconds && !kit_.twoMinuteWarned) {
    kit_.twoMinuteWarned = true;
    output_.writeText(kTwoMinuteWarning);
  } else if (left > kWarningSeconds && kit_.twoMinuteWarned) {
    kit_.twoMinuteWarned = false;
  }
  if (elapsedSeconds(kit_, kit_.lastKeyTicks) >= kInactivitySeconds) endVisit();
  if (elapsedSeconds(kit_, kit_.lastStatusTicks) >= 1) {
    if (kit_.statusShown()) status_.drawStatus(StatusPart::Time);
    kit_.lastStatusTicks = kit_.ticks.now();
  }
}

PolledKey Input::pollKey() {
  PolledKey result;
  kit_.sysopActed = false;
  if (!kit_.localMode()) {
    checkCarrier();
    if (comDriver().comRxReady(kit_.port)) result.key = callerKey(result.arrow);
  }
  // A sysop's key replaces the caller's: the caller's is lost.
  if (pc::crt::keyPressed()) result.key = localKey(result.arrow);
  if (result.key != 0) kit_.lastKeyTicks = kit_.ticks.now();
  supervise();
  return result;
}

}  // namespace lx::corvane
