// One clock for DOS date and time, BIOS ticks and millisecond delays.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace lx::pc {

struct DosDate {
  uint16_t year;    // 1980..2099
  uint8_t month;    // 1..12
  uint8_t day;      // 1..31
  uint8_t weekday;  // 0 = Sunday
};

struct DosTime {
  uint8_t hour, minute, second, hundredths;
};

// The clock counts local milliseconds since an epoch date at midnight.
class Clock {
 public:
  virtual ~Clock() = default;
  // Local time as milliseconds since 1980-01-01 00:00:00.
  virtual int64_t nowMs() = 0;
  // Waits delayMs of this clock's time (a manual clock simply advances).
  virtual void delayMs(uint32_t delayMs) = 0;
  // Real milliseconds one clock millisecond lasts (1/rate); 0 for a manual clock.
  virtual double realMsPerClockMs() const = 0;

  DosDate date();
  DosTime time();
  // The time to the second (hundredths 0): what a check that runs at every
  // key poll but moves only with the clock's second needs. A real clock may
  // answer it without a precise reading.
  virtual DosTime secondTime();
  // Ticks since midnight: 0..1573039.
  uint32_t ticksSinceMidnight();
  // The same for a time nowMs() returned.
  static uint32_t ticksAtMs(int64_t ms);
};

// The real time that surely passes before a clock running at
// realMsPerClockMs (as Clock gives it) has moved clockMsLeft from a reading
// of it: the reading is whole milliseconds, so the clock may already be up
// to one further on. 0 or less when nothing can be told (a manual clock).
int64_t realNsSurelyLeft(double clockMsLeft, double realMsPerClockMs);

// Tells from the coarse host clock (see coarse_clock.h) that a clock's
// second cannot have moved since a precise reading: until shortly before the
// next second is due, by a margin that covers the coarse clock's lag.
class SecondGate {
 public:
  // A precise reading of clockMs, taken after the coarse host clock showed
  // coarseNs; realMsPerClockMs as Clock gives it (0: a manual clock, of
  // which nothing can be told).
  void noteReading(int64_t coarseNs, int64_t clockMs, double realMsPerClockMs, int64_t marginNs);
  bool sameSecond(int64_t coarseNs) const { return coarseNs < quietUntilNs_; }

 private:
  int64_t quietUntilNs_ = 0;  // the coarse clock never reads below 0
};

// Runs from a start time at RATE times real time (LX_CLOCK), or from the
// host's local time at rate 1.
class RealClock final : public Clock {
 public:
  RealClock();                              // host local time, rate 1
  RealClock(int64_t startMs, double rate);  // virtual start and rate
  int64_t nowMs() override;
  void delayMs(uint32_t delayMs) override;
  double realMsPerClockMs() const override { return 1.0 / rate_; }
  DosTime secondTime() override;

 private:
  int64_t startMs_;
  double rate_;
  int64_t realStartNs_;
  SecondGate secondGate_;
  DosTime lastSecond_{};
};

// A clock that only moves when a test (or a delay) moves it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t startMs) : nowMs_(startMs) {}
  int64_t nowMs() override { return nowMs_; }
  void delayMs(uint32_t delayMs) override { nowMs_ += delayMs; }
  double realMsPerClockMs() const override { return 0.0; }
  void advanceMs(int64_t ms) { nowMs_ += ms; }
  void set(int64_t ms) { nowMs_ = ms; }

 private:
  int64_t nowMs_;
};

// Milliseconds since 1980-01-01 of a local date and time.
int64_t localMs(int year, int month, int day, int hour, int minute, int second);

struct ClockSetting {
  int64_t startMs;
  double rate;
};
// Parses "YYYY-MM-DDTHH:MM:SS[xRATE]"; nullopt when malformed.
std::optional<ClockSetting> parseClockSetting(std::string_view text);

}  // namespace lx::pc
