#include <gtest/gtest.h>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/coarse_clock.h"
#include "platform/machine.h"

namespace lx::pc {
namespace {

TEST(ClockSetting, AcceptsDateTimeAndRate) {
  struct Case {
    const char* text;
    int64_t startMs;
    double rate;
  };
  const Case cases[] = {
      {"2024-02-29T23:59:59", localMs(2024, 2, 29, 23, 59, 59), 1.0},
      {"1980-01-01T00:00:00", 0, 1.0},
      {"2099-12-31T12:00:00x60", localMs(2099, 12, 31, 12, 0, 0), 60.0},
      {"2024-06-01T08:30:00x0.5", localMs(2024, 6, 1, 8, 30, 0), 0.5},
      {"2024-06-01T08:30:00x.25", localMs(2024, 6, 1, 8, 30, 0), 0.25},
  };
  for (const Case& c : cases) {
    std::optional<ClockSetting> s = parseClockSetting(c.text);
    ASSERT_TRUE(s.has_value()) << c.text;
    EXPECT_EQ(s->startMs, c.startMs) << c.text;
    EXPECT_DOUBLE_EQ(s->rate, c.rate) << c.text;
  }
}

TEST(ClockSetting, RejectsMalformedText) {
  const char* cases[] = {
      "",
      "2024-02-29",
      "2023-02-29T00:00:00",  // no such day
      "2024-04-31T00:00:00",
      "2024-13-01T00:00:00",
      "2024-00-10T00:00:00",
      "2024-01-01T24:00:00",
      "2024-01-01T23:60:00",
      "2024-01-01T23:59:60",
      "1979-12-31T23:59:59",  // before the DOS epoch
      "2100-01-01T00:00:00",
      "2024-01-01 00:00:00",
      "2024-1-01T00:00:00",
      "2024-+1-01T00:00:00",
      " 2024-01-01T00:00:0",
      "2024-01-01T00:00:00x",
      "2024-01-01T00:00:00x0",
      "2024-01-01T00:00:00x-1",
      "2024-01-01T00:00:00x 5",
      "2024-01-01T00:00:00x0x10",
      "2024-01-01T00:00:00x1e2",
      "2024-01-01T00:00:00x1.2.3",
      "2024-01-01T00:00:00x100000000000000000000",  // would overflow the clock
      "2024-01-01T00:00:00xabc",
      "2024-01-01T00:00:00y2",
      "2024-01-01T00:00:00 ",
  };
  for (const char* text : cases) EXPECT_FALSE(parseClockSetting(text).has_value()) << text;
}

TEST(ClockDate, WeekdaysAndTimeOfDay) {
  ManualClock clock(localMs(2024, 2, 29, 13, 5, 9) + 470);
  DosDate d = clock.date();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(d.weekday, 4);  // Thursday
  DosTime t = clock.time();
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
  EXPECT_EQ(t.hundredths, 47);
  clock.set(0);
  EXPECT_EQ(clock.date().weekday, 2);  // 1980-01-01 was a Tuesday
}

TEST(BiosTicks, CountAcrossTheDayAndBackToZeroAtMidnight) {
  auto owned = std::make_unique<ManualClock>(localMs(2024, 12, 31, 0, 0, 0));
  ManualClock& clock = *owned;
  Machine m(std::move(owned));
  EXPECT_EQ(m.biosTicks(), 0u);
  clock.set(localMs(2024, 12, 31, 12, 0, 0));
  EXPECT_EQ(m.biosTicks(), kTicksPerDay / 2);
  clock.set(localMs(2024, 12, 31, 23, 59, 59) + 999);
  EXPECT_EQ(m.biosTicks(), kTicksPerDay - 1);
  EXPECT_EQ(m.peek32(kBiosDataSegment, kBdaTickCount), kTicksPerDay - 1);
  EXPECT_EQ(m.peek8(kBiosDataSegment, kBdaMidnightFlag), 0);
  clock.advanceMs(1);
  EXPECT_EQ(m.biosTicks(), 0u);
  EXPECT_EQ(m.peek8(kBiosDataSegment, kBdaMidnightFlag), 1);
  EXPECT_EQ(clock.date().year, 2025);
  clock.advanceMs(1000);
  EXPECT_EQ(m.biosTicks(), 18u);  // 18.2 ticks a second
}

TEST(BiosTicks, OneSecondIsAboutEighteenTicks) {
  ManualClock clock(localMs(2024, 1, 1, 10, 0, 0));
  uint32_t before = clock.ticksSinceMidnight();
  clock.advanceMs(10000);
  EXPECT_EQ(clock.ticksSinceMidnight() - before, 182u);
}

TEST(ClockRate, RealMillisecondsFollowTheRate) {
  RealClock fast(localMs(2024, 1, 1, 0, 0, 0), 60.0);
  RealClock slow(localMs(2024, 1, 1, 0, 0, 0), 0.5);
  RealClock host;
  EXPECT_DOUBLE_EQ(fast.realMsPerClockMs(), 1.0 / 60);
  EXPECT_DOUBLE_EQ(slow.realMsPerClockMs(), 2.0);
  EXPECT_DOUBLE_EQ(host.realMsPerClockMs(), 1.0);
  EXPECT_GE(fast.nowMs(), localMs(2024, 1, 1, 0, 0, 0));
  ManualClock manual(0);
  EXPECT_DOUBLE_EQ(manual.realMsPerClockMs(), 0.0);
  manual.delayMs(250);  // a manual clock's delay only moves it
  EXPECT_EQ(manual.nowMs(), 250);
}

// A reading at .500 of a second, coarse clock at 1 s, margin 20 ms.
TEST(SecondGate, QuietUntilTheMarginBeforeTheNextSecondOnly) {
  constexpr int64_t kNsPerMs = 1'000'000;
  constexpr int64_t kCoarse = 1'000 * kNsPerMs;
  constexpr int64_t kMargin = 20 * kNsPerMs;
  const int64_t reading = localMs(2024, 1, 1, 10, 0, 0) + 500;
  struct Case {
    int64_t clockMs;
    double realMsPerClockMs;
    int64_t askedAfterNs;
    bool same;
  } cases[] = {
      // 499 ms of the second are surely left: quiet up to the margin.
      {reading, 1.0, 0, true},
      {reading, 1.0, 478 * kNsPerMs, true},
      {reading, 1.0, 479 * kNsPerMs, false},
      // Twice as fast a clock leaves half the real time.
      {reading, 0.5, 228 * kNsPerMs, true},
      {reading, 0.5, 230 * kNsPerMs, false},
      // The last milliseconds of a second are within the margin.
      {reading + 480, 1.0, 0, false},
      {reading + 499, 1.0, 0, false},
      // A clock so fast that a second is shorter than the margin.
      {reading, 1.0 / 1000, 0, false},
      // Nothing is known of a manual clock.
      {reading, 0.0, 0, false},
  };
  for (const Case& c : cases) {
    SecondGate gate;
    EXPECT_FALSE(gate.sameSecond(kCoarse)) << "before any reading";
    gate.noteReading(kCoarse, c.clockMs, c.realMsPerClockMs, kMargin);
    EXPECT_EQ(gate.sameSecond(kCoarse + c.askedAfterNs), c.same)
        << c.clockMs % 1000 << " ms, rate " << 1 / c.realMsPerClockMs << ", after "
        << c.askedAfterNs / kNsPerMs << " ms";
  }
}

// Each answer lies between precise readings taken just before and just
// after it, across several seconds of a fast clock.
TEST(SecondTime, FollowsThePreciseClockAcrossSecondBoundaries) {
  RealClock clock(localMs(2024, 1, 1, 23, 59, 57), 20.0);
  auto secondOfDay = [](const DosTime& t) { return (t.hour * 60 + t.minute) * 60 + t.second; };
  int changes = 0;
  int last = secondOfDay(clock.secondTime());
  // Past midnight, by the clock's own time; each pass checks one answer.
  while (changes < 5) {
    const int before = secondOfDay(clock.time());
    const DosTime answer = clock.secondTime();
    const int after = secondOfDay(clock.time());
    EXPECT_EQ(answer.hundredths, 0);
    const int got = secondOfDay(answer);
    // Around midnight "before" may be the last second and "after" 0.
    if (before <= after) {
      ASSERT_GE(got, before);
      ASSERT_LE(got, after);
    } else {
      ASSERT_TRUE(got >= before || got <= after);
    }
    if (got != last) ++changes;
    last = got;
  }
  EXPECT_LT(last, 10);  // the clock went past midnight
}

TEST(SecondTime, AManualClockAnswersFromItsTimeAtOnce) {
  ManualClock clock(localMs(2024, 1, 1, 10, 0, 0) + 999);
  EXPECT_EQ(clock.secondTime().second, 0);
  clock.advanceMs(1);
  EXPECT_EQ(clock.secondTime().second, 1);
  EXPECT_EQ(clock.secondTime().minute, 0);
}

// The coarse clock read through the kernel's entry is the one the C library
// reads: each reading lies between the library's before and after it.
TEST(CoarseClock, TheKernelsEntryReadsTheLibrarysClock) {
  constexpr int kReadings = 1000;
  auto libraryNs = [] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  };
  for (int i = 0; i < kReadings; ++i) {
    const int64_t before = libraryNs();
    const int64_t read = coarseNowNs();
    const int64_t after = libraryNs();
    ASSERT_LE(before, read);
    ASSERT_LE(read, after);
  }
}

}  // namespace
}  // namespace lx::pc
