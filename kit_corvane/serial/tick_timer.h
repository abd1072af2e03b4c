// Waits with a time limit, counted in BIOS ticks (about 18.2 a second).
// The counter goes back to 0 at midnight; a timer running across midnight
// still expires on time.
#pragma once
#include <cstdint>

namespace lx::corvane {

struct TickTimer {
  int32_t start = 0;
  int32_t expire = 0;
};

// Ticks above one day are cut to one day.
void timerStart(TickTimer& t, int32_t ticks);
bool timerExpired(const TickTimer& t);

}  // namespace lx::corvane
