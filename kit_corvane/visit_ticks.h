// The BIOS tick counter as one running count for the whole visit. The
// counter itself goes back to 0 at midnight; this count adds a day of ticks
// each time it sees the counter go back, so a mark taken before midnight
// still measures forward. Every reading the kit makes goes through here, and
// the kit reads the counter many times a second while a caller is online,
// so no midnight is missed.
#pragma once
#include <cstdint>

namespace lx::corvane {

class VisitTicks {
 public:
  // The tick count now: BIOS ticks since the midnight before the first
  // reading.
  int64_t now();
  // What the last reading gave (no reading of the counter).
  int64_t last() const { return last_; }

 private:
  bool started_ = false;
  uint32_t lastCounter_ = 0;
  int64_t midnightsPassed_ = 0;
  int64_t last_ = 0;
};

}  // namespace lx::corvane
