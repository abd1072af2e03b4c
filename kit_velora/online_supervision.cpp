#include "kit_velora/online_supervision.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/str_util.h"
#include "kit_velora/close_down.h"
#include "kit_velora/serial/keyboard_lights.h"
#include "kit_velora/status_bar.h"
#include "platform/bios_data.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/crt.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/video_bios.h"
#include "records/string_record.h"

namespace lx::velora {

namespace {

// The BIOS's look at the next local key, which never idles.
pc::Regs peekLocalKey() {
  pc::Regs regs;
  regs.setAh(pc::keys::kPeek);
  pc::machine().int86(pc::kIntKeyboard, regs);
  return regs;
}

bool localKeyWaiting() {
  return !peekLocalKey().zero;
}

// Pass n of the alarm: one light goes on and the one before it goes off.
void alarmLights(int pass) {
  switch (pass % 3) {
    case 0:
      setNumLight(true);
      setScrollLight(false);
      break;
    case 1:
      setCapsLight(true);
      setNumLight(false);
      break;
    default:
      setScrollLight(true);
      setCapsLight(false);
      break;
  }
}

// Byte by byte: the field is short, and a library compare would cost more
// than the bytes.
template <size_t N>
bool sameField(const std::array<uint8_t, N>& a, const uint8_t* b) {
  for (size_t i = 0; i < N; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Hour, minute and second as one number, compared at every key poll.
uint32_t secondKey(const pc::DosTime& t) {
  constexpr unsigned kByteBits = 8;
  return (uint32_t{t.hour} << (2 * kByteBits)) | (uint32_t{t.minute} << kByteBits) | t.second;
}

int32_t clampToLong(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

pc::DosTime clockSecond() {
  return pc::machine().clock().secondTime();
}

bool localExtendedKeyWaiting() {
  pc::Regs next = peekLocalKey();
  return !next.zero && next.al() == pc::keys::kExtendedChar;
}

void setBorderColour(uint8_t colour) {
  pc::Regs regs;
  regs.setAh(pc::video::kAttributes);
  regs.setAl(pc::video::kAttrSetBorder);
  regs.setBh(colour);
  pc::machine().int86(pc::kIntVideo, regs);
}

OnlineSupervision::SinceField OnlineSupervision::sinceField() const {
  SinceField field;
  std::memcpy(field.data(), sinceBytes(), field.size());
  return field;
}

const uint8_t* OnlineSupervision::sinceBytes() const {
  return kit_.drop.bytes() + records::drop_record::kSecondsLeftSince;
}

int64_t OnlineSupervision::secondsUsed(const pc::DosTime& now) {
  // The field is compared where it lies, without making the text: bytes
  // past its length that differ only work the answer out again.
  const uint32_t at = secondKey(now);
  const bool sameSecond = used_ && used_->at == at && sameField(used_->since, sinceBytes());
  // Every key poll asks; the answer moves at most once a clock second.
  if (!sameSecond) {
    used_ = UsedMemo{at, sinceField(), secondsUntil(kit_.drop.secondsLeftSince(), timeHms(now))};
  }
  return used_->used;
}

void OnlineSupervision::timeCheck() {
  pc::DosTime now = clockSecond();
  timeCheck(now);
}

void OnlineSupervision::timeCheck(pc::DosTime& now) {
  OnlineState& online = kit_.online();
  int64_t used = secondsUsed(now);
  int32_t secondsLeft = clampToLong(online.startSecondsLeft - used);
  kit_.drop.setSecondsLeft(secondsLeft);
  // The minutes left change with the clock's minute; the bar follows them
  // here, where they are counted, so it is never a minute behind.
  drawStatusTime(kit_);

  if (secondsLeft < 1) {
    services_.showFileRaw(languageFile(kit_, "NOTIME"));
    closeDown(kit_, close_code::kNormal, "Usertime expired", HangUp::Yes);
  }
  if (secondsLeft < supervision::kWarningSeconds && !online.timeWarned) {
    // Marked first: the warning's own lines may reach a prompt that checks
    // the time again.
    online.timeWarned = true;
    output_.writeLine(ShortStr());
    output_.writeLine(kit_.strings.stringAt(records::string_table::kTimeWarningText));
    // The prompt that was on the screen is not stored; only its space is written.
    output_.writeText(" ");
    now = clockSecond();
  }
}

bool OnlineSupervision::supervisionCheck() {
  pc::DosTime now = clockSecond();
  return supervisionCheck(now);
}

bool OnlineSupervision::supervisionCheck(pc::DosTime& now) {
  bool localKey = pc::crt::keyPressed();
  checkCarrier();
  // A timed event takes time of its own.
  if (minuteTick(now.minute)) now = clockSecond();
  if (kit_.localMode()) watchIncomingCall();
  return localKey;
}

void OnlineSupervision::checkCarrier() {
  if (kit_.nodeConfig.portSpeed() == 0 || kit_.localMode() || kit_.port.portCarrier()) return;
  kit_.drop.setCarrierLost(true);
  closeDown(kit_, close_code::kNormal, "Lost carrier", HangUp::Yes);
}

bool OnlineSupervision::minuteTick(uint8_t minute) {
  OnlineState& online = kit_.online();
  if (minute == online.lastCheckedMinute) return false;
  const bool eventDue = timeHm() == online.eventTime && online.eventDoneTime != online.eventTime;
  if (eventDue) {
    services_.runEvent();
    services_.readEvents();
    drawStatusBar(kit_);
    if (kit_.online().eventForcesLogoff) {
      services_.showFile(languageFile(kit_, "LOGOFF"));
      closeDown(kit_, close_code::kNormal, "Forced logoff", HangUp::Yes);
    }
  }
  kit_.online().lastCheckedMinute = minute;
  return eventDue;
}

void OnlineSupervision::watchIncomingCall() {
  if (!kit_.nodeConfig.watchCallsInLocalMode() || !kit_.port.portRingDetected()) return;
  kit_.online().statusPage = supervision::kIncomingCallPage;
  drawStatusBar(kit_);
  if (kit_.nodeConfig.callAlarmFlash()) incomingCallAlarm();
}

// Flashes the border and walks the keyboard lights, with a tone when the
// node wants one; a key at the local keyboard stops it early.
void OnlineSupervision::incomingCallAlarm() {
  for (int pass = 0; pass < supervision::kAlarmPasses; ++pass) {
    setBorderColour(pass % 2 == 0 ? supervision::kAlarmBorderOn : supervision::kBorderOff);
    if (kit_.nodeConfig.callAlarmSound()) pc::crt::sound(supervision::kAlarmToneHz);
    alarmLights(pass);
    pc::crt::noSound();
    if (localKeyWaiting()) break;
  }
  setBorderColour(supervision::kBorderOff);
  setNumLight(false);
  setCapsLight(false);
  setScrollLight(false);
}

}  // namespace lx::velora
