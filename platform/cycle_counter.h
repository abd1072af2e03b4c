// The CPU's cycle counter as a cheap stand-in for the precise host clock,
// where the only question is whether a deadline of that clock is still
// ahead. Reading the counter costs well under half a precise reading, and
// the machine asks that question at every service point shortly before a
// move of the BIOS tick count.
#pragma once
#include <cstdint>

namespace lx::pc {

// Reads the counter; injected by tests.
using CycleReader = uint64_t (*)();
// Reads the precise host clock (hostMonotonicNs); injected by tests.
using PreciseReader = int64_t (*)();

// The counter where it may stand in for the precise clock: an x86-64 CPU
// whose counter runs at one rate whatever the core's speed or sleep state,
// under a kernel that builds its monotonic clock on that counter (which
// also means the kernel found the counters of all cores in step). nullptr
// anywhere else: the precise clock is read then.
CycleReader steadyCycleReader();

// A precise reading with the counter read just before and just after it.
struct BracketedReading {
  uint64_t cyclesBefore = 0;
  int64_t preciseNs = 0;
  uint64_t cyclesAfter = 0;
};
BracketedReading readBracketed(PreciseReader precise, CycleReader cycles);

// Tells from the counter alone that the precise clock has not yet reached
// a deadline. It learns from pairs of readings an upper bound of the
// precise nanoseconds a cycle may last, so every answer errs early: past
// the counter value it gives, the precise clock must be read again.
class CycleDeadline {
 public:
  // Readings closer together than this teach nothing about the rate: the
  // time between a reading and its counter reads would weigh too much.
  static constexpr int64_t kMinCalibrationSpanNs = 10'000'000;
  // How much faster than over the last span the precise clock is assumed
  // to run from here on: far beyond what time-keeping slews it by
  // (500 ppm at most), and beyond any error of the bound itself.
  static constexpr double kRateSafety = 0.05;
  // Kept back from every deadline besides, so that a counter read the CPU
  // carried out a little ahead of its place still answers early.
  static constexpr int64_t kSlackNs = 20'000;

  // Takes every precise reading the owner makes; two at least
  // kMinCalibrationSpanNs apart give the rate. A counter that went back
  // between them (it cannot be trusted then) forgets what was learned.
  void noteReading(const BracketedReading& reading);
  // From a reading (the latest noted), the counter value below which the
  // precise clock is surely short of deadlineNs. Nothing is surely short
  // before the rate is known or when the deadline is too close.
  void arm(const BracketedReading& reading, int64_t deadlineNs);
  void disarm() { armedSpan_ = 0; }
  // True when the precise clock has surely not reached the armed deadline
  // at counter value `cycles`. A value below the reading's (a counter that
  // went back) is not: one unsigned compare covers both ends.
  bool surelyBefore(uint64_t cycles) const { return cycles - armedFrom_ < armedSpan_; }
  bool calibrated() const { return maxNsPerCycle_ > 0; }

 private:
  bool haveAnchor_ = false;
  BracketedReading anchor_;   // the older reading of the span being measured
  double maxNsPerCycle_ = 0;  // 0: not known yet
  // Counter values from armedFrom_ on, fewer than armedSpan_ past it, are
  // surely before (a span of 0: none).
  uint64_t armedFrom_ = 0;
  uint64_t armedSpan_ = 0;
};

}  // namespace lx::pc
