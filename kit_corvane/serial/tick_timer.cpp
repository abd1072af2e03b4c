/*
 * Measures time limits by comparing the current BIOS tick count with the start and expiry saved in
 * the timer.
 */
#include "kit_corvane/serial/tick_timer.h"

#include "platform/bios_data.h"
#include "platform/machine.h"

namespace lx::corvane {

namespace {
constexpr int32_t kTicksPerDay = static_cast<int32_t>(pc::kTicksPerDay);

int32_t biosTickCounter() {
  return static_cast<int32_t>(pc::machine().biosTicks());
}
}  // namespace

void timerStart(TickTimer& t, int32_t ticks) {
  if (ticks > kTicksPerDay) ticks = kTicksPerDay;
  t.start = biosTickCounter();
  t.expire = t.start + ticks;
}

bool timerExpired(const TickTimer& t) {
  int32_t now = biosTickCounter();
  if (now > t.expire) return true;
  // Started 10 ticks before midnight for 30 ticks, expire is kTicksPerDay + 20; a counter of 21
  // then counts as kTicksPerDay + 21 and has expired.
  if (now < t.start) return now + kTicksPerDay > t.expire;  // the counter passed midnight
  return false;
}

}  // namespace lx::corvane
