// Watching the call while the kit waits for a key: the caller's time left
// with its warning, the carrier, the timed events once a minute and, in
// local mode, the incoming-call alarm. Every end goes through closeDown.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/output.h"
#include "platform/clock.h"
#include "records/host_records.h"

namespace lx::velora {

namespace supervision {
// Below this many seconds left the caller is warned, once.
constexpr int32_t kWarningSeconds = 180;
// The status page that tells the sysop of an incoming call.
constexpr uint8_t kIncomingCallPage = 16;
constexpr int kAlarmPasses = 10;
constexpr unsigned kAlarmToneHz = 100;
constexpr uint8_t kAlarmBorderOn = 0xFF;
constexpr uint8_t kBorderOff = 0x00;
}  // namespace supervision

// The clock's current second, as the checks of a key poll read it.
pc::DosTime clockSecond();

// The next local key is a function or Alt key (it stays in the buffer).
bool localExtendedKeyWaiting();

// The screen border colour (video BIOS, set one palette register).
void setBorderColour(uint8_t colour);

class OnlineSupervision {
 public:
  OnlineSupervision(KitState& kit, Output& output, KitServices& services)
      : kit_(kit), output_(output), services_(services) {}

  // Recomputes the seconds left into the drop record, warns below three
  // minutes and ends the call when none are left.
  void timeCheck();
  // The same at a second of the clock the caller read; a key poll reads it
  // once for all of its checks. When the warning was written (its lines may
  // have waited at a prompt), now is read again.
  void timeCheck(pc::DosTime& now);
  // Carrier, the minute tick with timed events and the incoming-call
  // alarm; returns whether a local key is waiting.
  bool supervisionCheck();
  // The same at a second the caller read; now is read again after a timed
  // event ran.
  bool supervisionCheck(pc::DosTime& now);

 private:
  void checkCarrier();
  // True when it ran the timed event.
  bool minuteTick(uint8_t minute);
  void watchIncomingCall();
  void incomingCallAlarm();
  int64_t secondsUsed(const pc::DosTime& now);

  // The start time's field as the drop record holds it: its length byte
  // and its characters.
  static constexpr size_t kSinceFieldBytes = records::drop_record::kSecondsLeftSinceCapacity + 1;
  using SinceField = std::array<uint8_t, kSinceFieldBytes>;
  SinceField sinceField() const;
  const uint8_t* sinceBytes() const;

  // The seconds used as last worked out: the answer holds for the rest of
  // that clock second while the start time's field stays.
  struct UsedMemo {
    uint32_t at;  // secondKey of the clock second
    SinceField since;
    int64_t used;
  };
  std::optional<UsedMemo> used_;
  KitState& kit_;
  Output& output_;
  KitServices& services_;
};

}  // namespace lx::velora
