// The kit's own record of the caller's visit, from start-up to the close.
#pragma once
#include <cstdint>

#include "core/short_str.h"

namespace lx::velora {

enum class KeySource : uint8_t { None = 0, Local = 1, Caller = 2 };

struct OnlineState {
  static constexpr uint8_t kFirstStatusPage = 1;
  static constexpr uint8_t kLastStartStatusPage = 9;
  static constexpr uint8_t kShortScreenLines = 25;
  static constexpr uint8_t kTallScreenLines = 50;

  bool pauseOn = false;
  uint8_t lineCount = 1;
  uint8_t screenLines = kTallScreenLines;
  bool timeWarned = false;
  int32_t startSecondsLeft = 0;
  ShortStr eventTime = "00:00";
  uint8_t eventKind = 1;
  // The next event's door name, file name, track or beep count.
  ShortStr eventParameter;
  ShortStr eventDoneTime = "xx:xx";
  uint8_t statusPage = kFirstStatusPage;
  KeySource lastKeySource = KeySource::None;
  uint16_t lastCheckedMinute = 0;
  bool eventForcesLogoff = false;
  bool listingAborted = false;
  uint8_t statusCycle = 0;
  bool sysopFlagG = false;
  // The minutes left as the status bar last showed them.
  int32_t barMinutesLeft = 0;
};

}  // namespace lx::velora
