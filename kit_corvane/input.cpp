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
#include "platform/screen/scan_codes.h"

namespace lx::corvane {

namespace {

constexpr int kKitEndExitCode = 0;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBracket = '[';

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
  if (key == pc::crt::kExtendedKeyLead && pc::crt::keyPressed()) {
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
  if (scan >= pc::keys::kScanShiftF1 && scan <= pc::keys::kScanShiftF10) {
    sendMacro(kFirstShiftMacro + (scan - pc::keys::kScanShiftF1));
    return;
  }
  if (scan >= pc::keys::kScanCtrlF1 && scan <= pc::keys::kScanCtrlF10) {
    sendMacro(kFirstCtrlMacro + (scan - pc::keys::kScanCtrlF1));
    return;
  }
  if (scan == pc::keys::kScanAltH || scan == pc::keys::kScanAltX) endVisit();
  switch (scan) {
    case pc::keys::kScanF1:
      kit_.sysopActed = true;
      kit_.chatActive = !kit_.chatActive;
      sysopChat();
      // The chat's own waits cleared it; the wait that F1 broke into must
      // still see that the sysop acted.
      kit_.sysopActed = true;
      break;
    case pc::keys::kScanUp:
      arrow = ArrowKey::Up;
      break;
    case pc::keys::kScanDown:
      arrow = ArrowKey::Down;
      break;
    case pc::keys::kScanLeft:
      arrow = ArrowKey::Left;
      break;
    case pc::keys::kScanRight:
      arrow = ArrowKey::Right;
      break;
    case pc::keys::kScanHome:
    case pc::keys::kScanEnd:
      break;
    case pc::keys::kScanPgUp:
      addSeconds(kSysopTimeStepSeconds);
      break;
    case pc::keys::kScanPgDn:
      addSeconds(-kSysopTimeStepSeconds);
      break;
    case pc::keys::kScanAltA:
      toggleOutputMode();
      break;
    case pc::keys::kScanAltS:
      toggleFlag(records::drop_record::kStatusFlagS);
      break;
    case pc::keys::kScanAltC:
      toggleFlag(records::drop_record::kStatusFlagC);
      break;
    case pc::keys::kScanAltF:
      toggleFlag(records::drop_record::kStatusFlagF);
      break;
    case pc::keys::kScanAltQ:
      toggleCapture();
      break;
    case pc::keys::kScanF10:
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

Input::Supervised Input::supervisedAt(int64_t ticks) const {
  return {ticks, kit_.drop.secondsLeft(), kit_.marks};
}

void Input::supervise() {
  // The time left reads the tick count first; until it or a mark moves,
  // the checks' work can wait.
  const int64_t ticks = kit_.ticks.now();
  if (supervisedAt(ticks) == supervised_) return;
  const int32_t left = secondsLeftAt(kit_, ticks);
  if (left <= 0) endVisit();
  if (left <= kWarningSeconds && !kit_.marks.twoMinuteWarned) {
    kit_.marks.twoMinuteWarned = true;
    output_.writeText(kTwoMinuteWarning);
  } else if (left > kWarningSeconds && kit_.marks.twoMinuteWarned) {
    kit_.marks.twoMinuteWarned = false;
  }
  if (elapsedSeconds(kit_, kit_.marks.lastKeyTicks) >= kInactivitySeconds) endVisit();
  if (elapsedSeconds(kit_, kit_.marks.lastStatusTicks) >= 1) {
    if (kit_.statusShown()) status_.drawStatus(StatusPart::Time);
    kit_.marks.lastStatusTicks = kit_.ticks.now();
  }
  // Only checks that all saw the same count can stand for the next ones.
  supervised_ = kit_.ticks.last() == ticks ? supervisedAt(ticks) : Supervised{};
}

PolledKey Input::pollKey() {
  PolledKey result;
  kit_.sysopActed = false;
  if (!kit_.localMode()) {
    checkCarrier();
    if (comDriver().comRxReady(kit_.port)) {
      result.key = callerKey(result.arrow);
      // The look at the local keyboard below may idle; with a key in hand
      // that wait must not sleep before the key is acted on.
      pc::machine().noteInput();
    }
  }
  // A sysop's key replaces the caller's: the caller's is lost.
  if (pc::crt::keyPressed()) result.key = localKey(result.arrow);
  if (result.key != 0 || keyReads_.keyReadSince()) kit_.marks.lastKeyTicks = kit_.ticks.now();
  supervise();
  return result;
}

}  // namespace lx::corvane
