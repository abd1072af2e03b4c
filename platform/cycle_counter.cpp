#include "platform/cycle_counter.h"

#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace lx::pc {

namespace {

#if defined(__x86_64__)
uint64_t readTimeStampCounter() {
  return __rdtsc();
}

// The CPU's word that its time-stamp counter is invariant.
bool invariantTimeStampCounter() {
  constexpr unsigned kExtendedLeaves = 0x80000000;
  constexpr unsigned kPowerManagementLeaf = 0x80000007;
  constexpr unsigned kInvariantTscBit = 1u << 8;  // in EDX
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (static_cast<unsigned>(__get_cpuid_max(kExtendedLeaves, nullptr)) < kPowerManagementLeaf) {
    return false;
  }
  if (!__get_cpuid(kPowerManagementLeaf, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & kInvariantTscBit) != 0;
}

// The clock source the kernel builds its monotonic clock on is the
// time-stamp counter; it chooses it only once it found every core's in step.
bool kernelClockIsTimeStampCounter() {
  constexpr const char* kCurrentSource =
      "/sys/devices/system/clocksource/clocksource0/current_clocksource";
  constexpr const char kTsc[] = "tsc";
  std::FILE* file = std::fopen(kCurrentSource, "re");
  if (!file) return false;
  char name[32] = {};
  const bool read = std::fgets(name, sizeof name, file) != nullptr;
  std::fclose(file);
  if (!read) return false;
  name[std::strcspn(name, "\n")] = '\0';
  return std::strcmp(name, kTsc) == 0;
}
#endif

}  // namespace

CycleReader steadyCycleReader() {
#if defined(__x86_64__)
  static const CycleReader reader = invariantTimeStampCounter() && kernelClockIsTimeStampCounter()
                                        ? &readTimeStampCounter
                                        : nullptr;
  return reader;
#else
  return nullptr;
#endif
}

BracketedReading readBracketed(PreciseReader precise, CycleReader cycles) {
  BracketedReading reading;
  reading.cyclesBefore = cycles();
  reading.preciseNs = precise();
  reading.cyclesAfter = cycles();
  return reading;
}

void CycleDeadline::noteReading(const BracketedReading& reading) {
  if (!haveAnchor_ || reading.cyclesBefore < anchor_.cyclesAfter) {
    // The first reading, or a counter that went back: start again.
    if (haveAnchor_) maxNsPerCycle_ = 0;
    anchor_ = reading;
    haveAnchor_ = true;
    return;
  }
  const int64_t spanNs = reading.preciseNs - anchor_.preciseNs;
  if (spanNs < kMinCalibrationSpanNs) return;
  // The counter at the two precise reads was at least this far apart: the
  // later read came after cyclesBefore, the earlier one before cyclesAfter.
  const uint64_t fewestCycles = reading.cyclesBefore - anchor_.cyclesAfter;
  if (fewestCycles == 0) return;
  maxNsPerCycle_ =
      static_cast<double>(spanNs) / static_cast<double>(fewestCycles) * (1.0 + kRateSafety);
  anchor_ = reading;
}

void CycleDeadline::arm(const BracketedReading& reading, int64_t deadlineNs) {
  disarm();
  if (!calibrated()) return;
  const int64_t leftNs = deadlineNs - reading.preciseNs - kSlackNs;
  if (leftNs <= 0) return;
  // The precise read came after cyclesBefore: counting from there gives the
  // precise clock more time than it had, never less.
  const double cyclesLeft = static_cast<double>(leftNs) / maxNsPerCycle_;
  constexpr auto kFarCycles = static_cast<double>(std::numeric_limits<uint64_t>::max()) / 2;
  if (cyclesLeft >= kFarCycles) return;  // beyond what the counter can say
  armedFrom_ = reading.cyclesBefore;
  armedSpan_ = static_cast<uint64_t>(cyclesLeft);
}

}  // namespace lx::pc
