// Host clocks and a machine clock that tests move by hand, for the service
// points' decisions near a move of the BIOS tick count.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace lx::pc {

// Host clocks a test moves: the precise clock and a counter that runs three
// cycles to its nanosecond, counting the reads of each.
struct ScriptedHost {
  static constexpr uint64_t kCyclesPerNs = 3;
  static inline int64_t ns = 0;
  static inline uint64_t cycles = 0;
  static inline int preciseReads = 0;
  static inline int counterReads = 0;
  static int64_t precise() {
    ++preciseReads;
    return ns;
  }
  static uint64_t counter() {
    ++counterReads;
    return cycles;
  }
  static void start(int64_t atNs) {
    ns = atNs;
    cycles = static_cast<uint64_t>(atNs) * kCyclesPerNs;
    preciseReads = 0;
    counterReads = 0;
  }
  static void advanceNs(int64_t by) {
    ns += by;
    cycles += static_cast<uint64_t>(by) * kCyclesPerNs;
  }
};

// A clock a test sets, running a hundred times as fast as real time: a
// tick lasts about half a millisecond, so every point is near a move.
class ScriptedClock final : public Clock {
 public:
  static constexpr double kRealMsPerClockMs = 0.01;
  int64_t nowMs() override {
    ++reads;
    return ms;
  }
  void delayMs(uint32_t delayMs) override { ms += delayMs; }
  double realMsPerClockMs() const override { return kRealMsPerClockMs; }
  int64_t ms = 0;
  int reads = 0;
};

}  // namespace lx::pc
