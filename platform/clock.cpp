/*
 * Turns one count of local milliseconds since 1980 into DOS dates, times of day and BIOS ticks,
 * and parses the setting that gives a clock its start and rate. The real clock works the count out
 * from the host's monotonic time since it was built, scaled by its rate, so later changes to the
 * host's wall clock do not move it. Requests for the current second pass a gate: a cheap coarse
 * reading answers while the second cannot have changed, and a precise one is taken otherwise.
 */
#include "platform/clock.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "platform/bios_data.h"
#include "platform/coarse_clock.h"

namespace lx::pc {

namespace {
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerDay = 86400 * kMsPerSecond;
constexpr int kEpochYear = 1980;
// Faster than this, the clock's millisecond count would overflow within
// days of running; no test needs more than a few thousand.
constexpr double kMaxClockRate = 1e6;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0 and 1 April gives (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. Without that the last day of an era, 146096,
  // would give year 400; with it, 145999 / 365 gives 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const int64_t kEpochDays = daysFromCivil(kEpochYear, 1, 1);

int64_t hostLocalMs() {
  using namespace std::chrono;
  // Seconds and milliseconds both come from this one reading, so they cannot fall on different
  // sides of a second's change.
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % kMsPerSecond;
  return localMs(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) +
         ms;
}
}  // namespace

ClockReader kernelClockReader() {
  // The vDSO is one of the process's loaded objects; its entry has the
  // kernel's name for it on x86-64 and on ARM64.
  constexpr const char* kVdsoNames[] = {"linux-vdso.so.1", "linux-vdso64.so.1"};
  constexpr const char* kEntryNames[] = {"__vdso_clock_gettime", "__kernel_clock_gettime"};
  for (const char* object : kVdsoNames) {
    // RTLD_NOLOAD only finds an object that is already in the process; nothing is loaded from disk
    // under these names.
    void* vdso = ::dlopen(object, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!vdso) continue;
    for (const char* entry : kEntryNames) {
      if (void* found = ::dlsym(vdso, entry)) return reinterpret_cast<ClockReader>(found);
    }
  }
  return &::clock_gettime;
}

int64_t hostMonotonicNs() {
  // The clock steady_clock reads, through the kernel's entry as the coarse
  // clock is.
  static const ClockReader readClock = kernelClockReader();
  return readNs(readClock, CLOCK_MONOTONIC);
}

int64_t localMs(int year, int month, int day, int hour, int minute, int second) {
  int64_t days = daysFromCivil(year, month, day) - kEpochDays;
  return days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * kMsPerSecond;
}

DosDate Clock::date() {
  int64_t days = nowMs() / kMsPerDay;
  int y, m, d;
  civilFromDays(days + kEpochDays, y, m, d);
  // 1980-01-01 was a Tuesday.
  constexpr int kEpochWeekday = 2;
  // Day 0 gives 2, Tuesday, and day 5 gives 7 % 7 = 0, Sunday.
  return {static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
          static_cast<uint8_t>((days + kEpochWeekday) % 7)};
}

namespace {
DosTime timeOfDay(int64_t clockMs) {
  int64_t ms = clockMs % kMsPerDay;
  // For example, 3661234 ms into the day is 01:01:01 and 23 hundredths; the last 4 ms are dropped.
  return {static_cast<uint8_t>(ms / 3600000), static_cast<uint8_t>(ms / 60000 % 60),
          static_cast<uint8_t>(ms / 1000 % 60), static_cast<uint8_t>(ms / 10 % 100)};
}

DosTime toTheSecond(DosTime t) {
  t.hundredths = 0;
  return t;
}
}  // namespace

DosTime Clock::time() {
  return timeOfDay(nowMs());
}

DosTime Clock::secondTime() {
  return toTheSecond(time());
}

int64_t realNsSurelyLeft(double clockMsLeft, double realMsPerClockMs) {
  if (realMsPerClockMs <= 0) return 0;
  constexpr double kNsPerMs = 1e6;
  // One millisecond is given up for the reading's rounding: 250 ms left at 60 times real time is
  // 249 / 60, about 4.15 real ms.
  return static_cast<int64_t>((clockMsLeft - 1.0) * realMsPerClockMs * kNsPerMs);
}

void SecondGate::noteReading(int64_t coarseNs, int64_t clockMs, double realMsPerClockMs,
                             int64_t marginNs) {
  // The gate starts shut and opens only if time remains beyond the margin. At rate 1, a reading
  // 300 ms into a second with an 8 ms margin opens it for 700 - 1 - 8 = 691 ms.
  quietUntilNs_ = 0;
  const auto clockMsLeft = static_cast<double>(kMsPerSecond - clockMs % kMsPerSecond);
  const int64_t realNsLeft = realNsSurelyLeft(clockMsLeft, realMsPerClockMs);
  if (realNsLeft > marginNs) quietUntilNs_ = coarseNs + realNsLeft - marginNs;
}

uint32_t Clock::ticksSinceMidnight() {
  return ticksAtMs(nowMs());
}

uint32_t Clock::ticksAtMs(int64_t clockMs) {
  int64_t ms = clockMs % kMsPerDay;
  // Rounded down, so a tick counts only once it is complete: noon, 43200000 ms, is tick 786520.
  auto ticks = static_cast<uint32_t>(static_cast<double>(ms) * kTicksPerDay / kMsPerDay);
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : ticks;
}

RealClock::RealClock() : startMs_(hostLocalMs()), rate_(1.0), realStartNs_(hostMonotonicNs()) {}

RealClock::RealClock(int64_t startMs, double rate)
    : startMs_(startMs), rate_(rate), realStartNs_(hostMonotonicNs()) {}

int64_t RealClock::nowMs() {
  double elapsedMs = static_cast<double>(hostMonotonicNs() - realStartNs_) / 1e6;
  return startMs_ + static_cast<int64_t>(elapsedMs * rate_);
}

DosTime RealClock::secondTime() {
  // The coarse clock is read before the precise one. Read afterwards, it could be later than the
  // reading it stands for, and the gate would stay open too long.
  const int64_t coarseNs = coarseNowNs();
  if (secondGate_.sameSecond(coarseNs)) return lastSecond_;
  const int64_t ms = nowMs();
  secondGate_.noteReading(coarseNs, ms, realMsPerClockMs(), coarseMarginNs());
  lastSecond_ = toTheSecond(timeOfDay(ms));
  return lastSecond_;
}

void RealClock::delayMs(uint32_t delayMs) {
  // The wait is in this clock's time: 1000 ms at rate 60 sleeps about 16.7 real ms.
  std::this_thread::sleep_for(
      std::chrono::microseconds(static_cast<int64_t>(delayMs * 1000.0 / rate_)));
}

namespace {
// The date and time part, "D" standing for a digit.
constexpr std::string_view kClockPattern = "DDDD-DD-DDTDD:DD:DD";

bool matchesClockPattern(std::string_view text) {
  if (text.size() < kClockPattern.size()) return false;
  for (size_t i = 0; i < kClockPattern.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kClockPattern[i] == 'D' ? !digit : text[i] != kClockPattern[i]) return false;
  }
  return true;
}

// A positive decimal: digits with at most one point ("60", "0.5", ".5").
bool isPlainDecimal(std::string_view text) {
  // Keeps out what strtod would also take, such as signs, exponents, hexadecimal and "inf"; a lone
  // point fails for want of a digit.
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}
}  // namespace

std::optional<ClockSetting> parseClockSetting(std::string_view text) {
  int y, mo, d, h, mi, s, used = 0;
  std::string str(text);
  // sscanf alone would take signs, spaces and short fields.
  if (!matchesClockPattern(text) ||
      std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
      used != static_cast<int>(kClockPattern.size())) {
    return std::nullopt;
  }
  if (y < kEpochYear || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      s > 59 || h < 0 || mi < 0 || s < 0) {
    return std::nullopt;
  }
  int cy, cm, cd;
  // Converting there and back exposes days the month does not have, since they come back as a date
  // in the next month.
  civilFromDays(daysFromCivil(y, mo, d), cy, cm, cd);
  if (cd != d || cm != mo) return std::nullopt;  // e.g. 02-30
  double rate = 1.0;
  std::string rest = str.substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    if (rest[0] != 'x' || !isPlainDecimal(std::string_view(rest).substr(1))) return std::nullopt;
    char* end = nullptr;
    rate = std::strtod(rest.c_str() + 1, &end);
    // The bounds also catch what the digit check lets through: "x0" is not above 0, and a digit
    // run too long for a double becomes infinity.
    if (*end != '\0' || !(rate > 0) || rate > kMaxClockRate) return std::nullopt;
  }
  return ClockSetting{localMs(y, mo, d, h, mi, s), rate};
}

}  // namespace lx::pc
