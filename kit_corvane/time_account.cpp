/*
 * Converts timer ticks to seconds and works out the caller's remaining time from the drop record
 * and the start mark, in 64 bits with results clamped to 32.
 */
#include "kit_corvane/time_account.h"

#include <algorithm>
#include <limits>

namespace lx::corvane {

namespace {
// 18.2 ticks a second, as tenths, so the division is exact.
constexpr int64_t kTenthTicksPerSecond = 182;
constexpr int64_t kTenths = 10;

int32_t clampedToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
}  // namespace

// The fraction is dropped: 100 ticks give 1000 / 182 = 5 seconds.
int32_t ticksToSeconds(int64_t ticks) {
  return clampedToInt32(ticks * kTenths / kTenthTicksPerSecond);
}

int32_t elapsedSeconds(KitState& kit, int64_t mark) {
  return ticksToSeconds(kit.ticks.now() - mark);
}

int32_t secondsLeft(KitState& kit) {
  return secondsLeftAt(kit, kit.ticks.now());
}

// With 3600 seconds recorded and 1820 ticks since the start, 3500 are left. An overrun gives a
// negative result.
int32_t secondsLeftAt(const KitState& kit, int64_t ticks) {
  return clampedToInt32(static_cast<int64_t>(kit.drop.secondsLeft()) -
                        ticksToSeconds(ticks - kit.marks.startTicks));
}

void addSecondsToRecord(KitState& kit, int16_t n) {
  kit.drop.setSecondsLeft(clampedToInt32(static_cast<int64_t>(kit.drop.secondsLeft()) + n));
}

}  // namespace lx::corvane
