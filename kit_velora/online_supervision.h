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
  // Carrier, the minute tick with timed events and the incoming-call
  // alarm; returns whether a local key is waiting.
  bool supervisionCheck();

 private:
  void checkCarrier();
  void minuteTick();
  void watchIncomingCall();
  void incomingCallAlarm();
  int64_t secondsUsed();

  // The start time's field as the drop record holds it: its length byte
  // and its characters.
  static constexpr size_t kSinceFieldBytes = records::drop_record::kSecondsLeftSinceCapacity + 1;
  using SinceField = std::array<uint8_t, kSinceFieldBytes>;
  SinceField sinceField() const;

  // The seconds used as last worked out: the answer holds for the rest of
  // that clock second while the start time's field stays.
  struct UsedMemo {
    pc::DosTime at;
    SinceField since;
    int64_t used;
  };
  std::optional<UsedMemo> used_;
  KitState& kit_;
  Output& output_;
  KitServices& services_;
};

}  // namespace lx::velora
