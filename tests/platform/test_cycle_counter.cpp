// The cycle counter tells that a precise deadline is still ahead, never
// that it is when it has passed.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/coarse_clock.h"
#include "platform/cycle_counter.h"

namespace lx::pc {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr uint64_t kCyclesPerNs = 3;  // the counter of these tests
constexpr int64_t kStartNs = 5'000 * kNsPerMs;
constexpr uint64_t kStartCycles = 1'000'000;

// A reading taken `ns` after the start, its precise read `width` cycles
// after the counter read before it, and that many again before the one
// after it.
BracketedReading readingAt(int64_t ns, uint64_t width = 30) {
  BracketedReading r;
  r.cyclesBefore = kStartCycles + static_cast<uint64_t>(ns) * kCyclesPerNs;
  r.preciseNs = kStartNs + ns + static_cast<int64_t>(width / kCyclesPerNs);
  r.cyclesAfter = r.cyclesBefore + 2 * width;
  return r;
}

// The counter value at which the precise clock of these tests reaches ns.
uint64_t cyclesAt(int64_t ns) {
  return kStartCycles + static_cast<uint64_t>(ns - kStartNs) * kCyclesPerNs;
}

// The last counter value from `from` on that the deadline says is before
// (it says so of every value below it).
uint64_t lastSurelyBefore(const CycleDeadline& deadline, uint64_t from) {
  uint64_t low = from;                  // said to be before
  uint64_t high = from + (1ull << 40);  // not
  while (high - low > 1) {
    const uint64_t mid = low + (high - low) / 2;
    (deadline.surelyBefore(mid) ? low : high) = mid;
  }
  return low;
}

TEST(CycleDeadline, SaysNothingBeforeTwoReadingsFarEnoughApart) {
  const int64_t span = CycleDeadline::kMinCalibrationSpanNs;
  struct Case {
    int64_t secondAfterNs;
    bool calibrated;
  } cases[] = {
      {0, false}, {span / 2, false}, {span - 1'000, false}, {span, true}, {4 * span, true}};
  for (const Case& c : cases) {
    CycleDeadline deadline;
    deadline.noteReading(readingAt(0));
    const BracketedReading second = readingAt(c.secondAfterNs);
    deadline.noteReading(second);
    EXPECT_EQ(deadline.calibrated(), c.calibrated) << c.secondAfterNs;
    deadline.arm(second, second.preciseNs + 5 * kNsPerMs);
    EXPECT_EQ(deadline.surelyBefore(second.cyclesAfter), c.calibrated) << c.secondAfterNs;
  }
}

// Armed for a deadline, the counter says "before" up to a value that
// errs early by the rate's safety and the slack, and not one cycle past it.
TEST(CycleDeadline, AnswersBeforeUpToAnEarlyBoundOnly) {
  CycleDeadline deadline;
  deadline.noteReading(readingAt(0));
  const BracketedReading now = readingAt(50 * kNsPerMs);
  deadline.noteReading(now);
  ASSERT_TRUE(deadline.calibrated());
  constexpr int64_t kLeftNs = 4 * kNsPerMs;
  const int64_t due = now.preciseNs + kLeftNs;
  deadline.arm(now, due);
  // The last cycle said to be before: the clock is then short of the
  // deadline by at least the slack and about the safety's share of the rest.
  ASSERT_TRUE(deadline.surelyBefore(now.cyclesBefore));
  const uint64_t last = lastSurelyBefore(deadline, now.cyclesBefore);
  EXPECT_TRUE(deadline.surelyBefore(last));
  EXPECT_FALSE(deadline.surelyBefore(last + 1));
  EXPECT_FALSE(deadline.surelyBefore(cyclesAt(due)));
  EXPECT_FALSE(deadline.surelyBefore(now.cyclesBefore - 1)) << "a counter that went back";
  const int64_t shortBy =
      due - (kStartNs + static_cast<int64_t>((last - kStartCycles) / kCyclesPerNs));
  const auto earliest = static_cast<int64_t>(CycleDeadline::kSlackNs);
  const auto latest =
      static_cast<int64_t>(CycleDeadline::kSlackNs + kLeftNs * CycleDeadline::kRateSafety * 1.1);
  EXPECT_GE(shortBy, earliest);
  EXPECT_LE(shortBy, latest);
  deadline.disarm();
  EXPECT_FALSE(deadline.surelyBefore(now.cyclesAfter));
}

TEST(CycleDeadline, ADeadlineWithinTheSlackOrPastIsNeverSurelyAhead) {
  CycleDeadline deadline;
  deadline.noteReading(readingAt(0));
  const BracketedReading now = readingAt(50 * kNsPerMs);
  deadline.noteReading(now);
  for (int64_t left : {CycleDeadline::kSlackNs, int64_t{0}, -kNsPerMs}) {
    deadline.arm(now, now.preciseNs + left);
    EXPECT_FALSE(deadline.surelyBefore(now.cyclesBefore)) << left;
  }
}

// A reading whose precise read was held up between its counter reads (the
// thread lost its core there) can only make the bound earlier.
TEST(CycleDeadline, AHeldUpReadingMakesTheBoundEarlierNotLater) {
  auto lastBefore = [](uint64_t width) {
    CycleDeadline deadline;
    deadline.noteReading(readingAt(0, width));
    const BracketedReading now = readingAt(30 * kNsPerMs, width);
    deadline.noteReading(now);
    deadline.arm(now, now.preciseNs + 3 * kNsPerMs);
    return lastSurelyBefore(deadline, now.cyclesBefore);
  };
  constexpr uint64_t kHeldUp = 3 * 100'000;  // 100 us
  EXPECT_LT(lastBefore(kHeldUp), lastBefore(30));
}

TEST(CycleDeadline, ACounterThatWentBackForgetsTheRate) {
  CycleDeadline deadline;
  deadline.noteReading(readingAt(0));
  deadline.noteReading(readingAt(20 * kNsPerMs));
  ASSERT_TRUE(deadline.calibrated());
  BracketedReading back = readingAt(40 * kNsPerMs);
  back.cyclesBefore = kStartCycles;  // below the last reading's
  deadline.noteReading(back);
  EXPECT_FALSE(deadline.calibrated());
  deadline.arm(back, back.preciseNs + 5 * kNsPerMs);
  EXPECT_FALSE(deadline.surelyBefore(back.cyclesBefore));
}

// Where the machine has the counter, each reading it brackets lies between
// its two counter reads, and the counter's rate learned from two of them
// keeps a real deadline's answer early.
TEST(CycleDeadline, TheHostCounterBracketsThePreciseClock) {
  const CycleReader cycles = steadyCycleReader();
  if (!cycles) GTEST_SKIP() << "no steady cycle counter on this host";
  const BracketedReading first = readBracketed(&hostMonotonicNs, cycles);
  EXPECT_LE(first.cyclesBefore, first.cyclesAfter);
  CycleDeadline deadline;
  deadline.noteReading(first);
  BracketedReading later = first;
  while (later.preciseNs - first.preciseNs < CycleDeadline::kMinCalibrationSpanNs) {
    later = readBracketed(&hostMonotonicNs, cycles);
  }
  deadline.noteReading(later);
  ASSERT_TRUE(deadline.calibrated());
  const int64_t due = later.preciseNs + 2 * kNsPerMs;
  deadline.arm(later, due);
  // Every reading the counter says is before the deadline is before it.
  for (BracketedReading r = later; r.preciseNs < due + kNsPerMs;
       r = readBracketed(&hostMonotonicNs, cycles)) {
    if (deadline.surelyBefore(r.cyclesAfter)) {
      ASSERT_LT(r.preciseNs, due);
    }
  }
}

}  // namespace
}  // namespace lx::pc
