// Host monotonic time from the kernel's coarse clock: it costs a few
// nanoseconds to read and moves in steps of a few milliseconds. For the
// intervals of the machine's housekeeping (how often a busy program asks the
// OS for input, how old held output may get), where a millisecond either way
// changes nothing the program sees, and which run at every service point.
#pragma once
#include <time.h>

#include <cstdint>

namespace lx::pc {

// The kernel's own clock_gettime (in the vDSO), called without the C
// library's wrapper, which costs a third as much again as the reading; the
// wrapper itself where the kernel's cannot be found.
using ClockReader = int (*)(clockid_t, timespec*);
ClockReader kernelClockReader();

// The precise host monotonic time the coarse clock steps along: the clock
// RealClock runs from, and the one the machine reads when a coarse reading
// cannot tell.
int64_t hostMonotonicNs();

// A host clock's time in nanoseconds, read through `read`.
inline int64_t readNs(ClockReader read, clockid_t clock) {
  constexpr int64_t kNsPerSecond = 1'000'000'000;
  timespec now{};
  read(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

inline int64_t coarseNowNs() {
  static const ClockReader readClock = kernelClockReader();
  return readNs(readClock, CLOCK_MONOTONIC_COARSE);
}

// How far the coarse clock may lag the precise one.
inline int64_t coarseStepNs() {
  constexpr int64_t kNsPerSecond = 1'000'000'000;
  constexpr int64_t kAssumedStepNs = 10'000'000;  // HZ=100, the coarsest kernels
  timespec step{};
  if (::clock_getres(CLOCK_MONOTONIC_COARSE, &step) != 0) return kAssumedStepNs;
  return static_cast<int64_t>(step.tv_sec) * kNsPerSecond + step.tv_nsec;
}

// How long before a precise deadline a coarse reading must stop trusting
// that the deadline is still ahead: twice the step covers the lag.
inline int64_t coarseMarginNs() {
  static const int64_t margin = 2 * coarseStepNs();
  return margin;
}

}  // namespace lx::pc
