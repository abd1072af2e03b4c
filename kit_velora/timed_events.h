// The node's timed events: the BBS lists them in "EVENTS." + node, the kit
// keeps the next one in the visit's record and acts, when its minute comes,
// on what concerns a door (end the call, hang up or take the modem off hook,
// beep, show a file). Kinds the BBS carries out itself (resets, doors, the
// CD player) are only recorded and shown; the door never runs a program.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/short_str.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"

namespace lx::velora {

// The kind byte: the kind in bits 0..3, whom it is for in bits 4 and 5
// (neither: both), the line's hook state in bits 6 and 7.
namespace event_kind {
constexpr uint8_t kKindMask = 0x0F;
constexpr uint8_t kNoEvent = 0;
constexpr uint8_t kBbsReset = 1;
constexpr uint8_t kExitBbs = 2;
constexpr uint8_t kOnlineDoor = 3;
constexpr uint8_t kCdPlay = 4;
constexpr uint8_t kCdStop = 5;
constexpr uint8_t kType = 6;
constexpr uint8_t kOfflineDoor = 7;
constexpr uint8_t kBeep = 8;
constexpr uint8_t kForcedLogoff = 9;
constexpr uint8_t kForNo = 0x10;
constexpr uint8_t kForYes = 0x20;
constexpr uint8_t kOnHook = 0x40;
constexpr uint8_t kOffHook = 0x80;
}  // namespace event_kind

namespace timed_events {
// Status page 3 pads the time and kind text to this width.
constexpr uint8_t kDescriptionWidth = 36;
// While an event runs the border shows it: a flash, then red.
constexpr uint8_t kBorderFlash = 0xFE;
constexpr uint8_t kBorderRed = 4;
constexpr uint32_t kBeepGapMs = 50;
constexpr uint32_t kBeepMs = 100;
constexpr unsigned kBeepHz = 1000;
}  // namespace timed_events

// One event: its HH:MM, kind byte and parameter (door name, file name, CD
// track or beep count).
struct EventSlot {
  ShortStr time;
  uint8_t kind = 0;
  ShortStr parameter;
};

EventSlot nextEventOf(const OnlineState& online);
void setNextEvent(OnlineState& online, const EventSlot& slot);

// The line of the events file that holds the next event at `now`
// (HH:MM:SS): the soonest one after this minute, skipping the event that
// last ran; of two at the same time the later line. None when no line
// qualifies. Comment lines (";") are passed over.
std::optional<ShortStr> chooseEventLine(const std::vector<ShortStr>& lines, const ShortStr& now,
                                        const ShortStr& lastRunTime);

// The same choice made one line at a time, so that the events file is read
// once per check without being held: only the best line so far is kept.
class EventLineChooser {
 public:
  EventLineChooser(const ShortStr& now, const ShortStr& lastRunTime);
  void consider(const ShortStr& line);
  const std::optional<ShortStr>& chosen() const { return chosen_; }

 private:
  ShortStr now_;
  ShortStr thisMinute_;
  ShortStr lastRunTime_;
  std::optional<ShortStr> chosen_;
  int32_t soonest_ = 0;
};

// Reads the keywords of one line into the slot, left to right: a kind
// keyword sets the kind afresh, "OFFHOOK" and "ONHOOK" add their bit to
// what is there. A line with only a time leaves the slot as it is.
void applyEventLine(EventSlot& slot, const ShortStr& line);

// Fills the next-event slot from "EVENTS." + node in the node directory;
// without the file nothing changes.
void readEvents(KitState& kit);

// Acts on the event in the slot and records it as the one that last ran.
// A "TYPE" event's file (named by the host's events file, from the
// caller's language text directory) goes through the services' showFile.
void runEvent(KitState& kit, KitServices& services);

// Status page 3: time and kind text in 36 columns, the hook state and
// whom the event is for.
ShortStr eventDescription(const OnlineState& online);

}  // namespace lx::velora
