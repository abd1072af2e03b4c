// The idle wait sleeps when the program polls and nothing happens, and does
// not sleep while the program has not yet looked at something that came in.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/coarse_clock.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"

namespace lx::pc {
namespace {

constexpr int kIrqCom1 = 4;
constexpr uint8_t kVectorCom1 = kMasterVectorBase + kIrqCom1;
constexpr uint8_t kNonSpecificEoi = 0x20;
// A slow clock stretches the one-tick wait to about 400 ms of real time,
// far from the few microseconds of a wait that does not sleep.
constexpr double kSlowRate = 0.137;
constexpr double kSleptMs = 300;
constexpr double kAwakeMs = 150;

int handled = 0;
void onCom1() {
  ++handled;
  machine().out8(kPicMasterCommand, kNonSpecificEoi);
}

class IdleWaitTest : public ::testing::Test {
 protected:
  IdleWaitTest() : m(std::make_unique<RealClock>(0, kSlowRate)) {
    setCurrentMachine(&m);
    handled = 0;
  }
  ~IdleWaitTest() override { setCurrentMachine(nullptr); }

  double idleMs() {
    const auto start = std::chrono::steady_clock::now();
    m.idle();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }

  Machine m;
};

TEST_F(IdleWaitTest, NothingHappeningSleepsATick) {
  EXPECT_GE(idleMs(), kSleptMs);
}

TEST_F(IdleWaitTest, InputNotedIsLookedAtBeforeTheNextSleep) {
  m.noteInput();
  EXPECT_LT(idleMs(), kAwakeMs);
  EXPECT_GE(idleMs(), kSleptMs);
}

TEST_F(IdleWaitTest, AnInterruptDeliveredInTheWaitKeepsItAwake) {
  m.setVector(kVectorCom1, onCom1);
  m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << kIrqCom1));
  m.setIrqLine(kIrqCom1, true);
  EXPECT_LT(idleMs(), kAwakeMs);
  EXPECT_EQ(handled, 1);
  EXPECT_GE(idleMs(), kSleptMs);
}

// Counts its services; says when it has nothing due.
class QuietSource final : public IdleSource {
 public:
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override { ++services; }
  void quietTill(int64_t ns) { quietUntil(ns); }
  int services = 0;
};

// A service point serves a source unless the source said it has nothing
// due before a later time, and a woken source at once.
TEST(ServicePointSources, AQuietSourceIsServedOnlyOnceDueOrWoken) {
  constexpr int64_t kHourNs = 3'600'000'000'000;
  Machine m(std::make_unique<ManualClock>(0));
  setCurrentMachine(&m);
  struct Case {
    const char* what;
    int64_t quietUntilFromNowNs;  // 0: never said
    bool served;
  };
  const Case cases[] = {
      {"never quiet", 0, true},
      {"deadline passed", -kHourNs, true},
      {"deadline ahead", kHourNs, false},
      {"until woken", IdleSource::kQuietForever, false},
  };
  for (const Case& c : cases) {
    QuietSource source;
    m.addIdleSource(&source);
    if (c.quietUntilFromNowNs == IdleSource::kQuietForever) {
      source.quietTill(IdleSource::kQuietForever);
    } else if (c.quietUntilFromNowNs != 0) {
      source.quietTill(coarseNowNs() + c.quietUntilFromNowNs);
    }
    m.servicePoint();
    EXPECT_EQ(source.services, c.served ? 1 : 0) << c.what;
    source.wake();
    m.servicePoint();
    EXPECT_EQ(source.services, c.served ? 2 : 1) << c.what << ", woken";
    m.removeIdleSource(&source);
  }
  setCurrentMachine(nullptr);
}

// Adds and removes sources while it is served, once.
class ChangingSource final : public IdleSource {
 public:
  ChangingSource(Machine& m, IdleSource& added, IdleSource& removed)
      : machine_(m), added_(added), removed_(removed) {}
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    if (changed_) return;
    changed_ = true;
    machine_.addIdleSource(&added_);
    machine_.removeIdleSource(&removed_);
    machine_.servicePoint();  // a point within the point sees the change
  }

 private:
  Machine& machine_;
  IdleSource& added_;
  IdleSource& removed_;
  bool changed_ = false;
};

// A point serves the sources there when it began, whatever a source adds
// or removes meanwhile; the next point serves the list as changed.
TEST(ServicePointSources, ChangesWhileServedTakeEffectAtTheNextPoint) {
  Machine m(std::make_unique<ManualClock>(0));
  QuietSource added, removed;
  ChangingSource changing(m, added, removed);
  m.addIdleSource(&changing);
  m.addIdleSource(&removed);
  m.servicePoint();
  EXPECT_EQ(added.services, 1);    // by the inner point only
  EXPECT_EQ(removed.services, 1);  // by the outer point only
  m.servicePoint();
  EXPECT_EQ(added.services, 2);
  EXPECT_EQ(removed.services, 1);
}

// Goes quiet until woken at every service; wakes another source, or adds
// one to the machine, when told to.
class WakingSource final : public IdleSource {
 public:
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    ++services;
    quietUntil(kQuietForever);
    if (target) target->wake();
    if (toAdd) std::exchange(machine, nullptr)->addIdleSource(std::exchange(toAdd, nullptr));
  }
  IdleSource* target = nullptr;
  Machine* machine = nullptr;
  IdleSource* toAdd = nullptr;
  int services = 0;
};

// The machine keeps one bound for all its sources, so that a point with
// nothing due asks none of them. A source woken while a point serves (by
// a source served after it) or added meanwhile is due at the next point
// all the same; with nothing woken, the points after leave every source
// alone.
TEST(ServicePointSources, AWakeOrAnAdditionWhileAPointServesIsKeptForTheNext) {
  Machine m(std::make_unique<ManualClock>(0));
  WakingSource first, waker, added;
  m.addIdleSource(&first);
  m.addIdleSource(&waker);
  waker.target = &first;
  m.servicePoint();
  waker.target = nullptr;
  m.servicePoint();
  EXPECT_EQ(first.services, 2) << "woken by a source served after it";
  EXPECT_EQ(waker.services, 1);

  waker.machine = &m;
  waker.toAdd = &added;
  waker.wake();
  m.servicePoint();
  EXPECT_EQ(added.services, 0) << "added after the point began";
  m.servicePoint();
  EXPECT_EQ(added.services, 1) << "added while the point served";
  for (int i = 0; i < 3; ++i) m.servicePoint();
  EXPECT_EQ(added.services + first.services + waker.services, 1 + 2 + 2) << "none woken";
  added.wake();
  m.servicePoint();
  EXPECT_EQ(added.services, 2);
}

// A clock at a slow rate that counts its reads.
class CountingClock final : public Clock {
 public:
  static constexpr double kRate = 0.01;  // a tick lasts about 5.5 s
  int64_t nowMs() override {
    ++reads;
    return inner_.nowMs();
  }
  void delayMs(uint32_t delayMs) override { inner_.delayMs(delayMs); }
  double realMsPerClockMs() const override { return inner_.realMsPerClockMs(); }
  int reads = 0;

 private:
  RealClock inner_{0, kRate};  // midnight: the next move is a whole tick away
};

// Once a point has worked out when the count moves next, the points before
// that move leave the clock alone.
TEST(ServicePointTicks, BetweenMovesTheClockIsNotRead) {
  auto owned = std::make_unique<CountingClock>();
  CountingClock& clock = *owned;
  Machine m(std::move(owned));
  m.servicePoint();
  const int reads = clock.reads;
  constexpr int kPoints = 1000;
  for (int i = 0; i < kPoints; ++i) m.servicePoint();
  EXPECT_EQ(clock.reads, reads);
  EXPECT_EQ(m.peek32(kBiosDataSegment, kBdaTickCount), 0u);
}

// A program's reads of the count read the clock only while no service point
// has foreseen the next move; after one has, they answer from memory until
// that move may have come. A manual clock moves when a test says, so every
// read of it reads it.
TEST(ServicePointTicks, ReadsBetweenForeseenMovesLeaveTheClockAlone) {
  auto owned = std::make_unique<CountingClock>();
  CountingClock& clock = *owned;
  Machine m(std::move(owned));
  constexpr int kReads = 1000;
  const int atStart = clock.reads;
  for (int i = 0; i < kReads; ++i) EXPECT_EQ(m.biosTicks(), 0u);
  EXPECT_EQ(clock.reads, atStart + kReads) << "nothing foreseen yet: each read reads the clock";
  m.servicePoint();
  const int foreseen = clock.reads;
  for (int i = 0; i < kReads; ++i) EXPECT_EQ(m.biosTicks(), 0u);
  EXPECT_EQ(clock.reads, foreseen);

  auto manualOwned = std::make_unique<ManualClock>(0);
  ManualClock& manual = *manualOwned;
  Machine manualMachine(std::move(manualOwned));
  manualMachine.servicePoint();
  manual.advanceMs(1000);
  EXPECT_EQ(manualMachine.biosTicks(), 18u);
}

// Near a move, a point the counter says comes before it reads neither the
// precise clock nor the machine's clock and leaves the count; a point past
// the counter's bound reads the precise clock, and past the move brings the
// count up to date, at the same points as a machine without the counter.
TEST(ServicePointTicks, NearAMoveTheCounterStandsInForThePreciseClockUntilItsBound) {
  constexpr int64_t kNsPerMs = 1'000'000;
  constexpr int64_t kStartNs = 1'000'000 * kNsPerMs;  // far past the coarse clock
  struct Step {
    int64_t advanceNs;
    int64_t clockMs;   // where the clock is by then
    bool preciseRead;  // with the counter
    uint32_t ticks;
  };
  // Tick 1 comes at 54.9 clock ms, 2 at 109.9 and 3 at 164.8.
  const Step steps[] = {
      {0, 0, true, 0},                // enters the window: no rate known yet
      {20 * kNsPerMs, 110, true, 2},  // calibrates; next move 538 us ahead
      {100'000, 120, false, 2},       // surely before it
      {300'000, 150, false, 2},       // still surely before
      {100'000, 163, true, 2},        // past the bound (493 us), short of the move
      {10'000, 164, false, 2},        // armed again from that reading (517 us)
      {100'000, 175, true, 3},        // past the move: brought up to date
      {1'000, 175, false, 3},         // and armed for the next
  };
  for (const bool withCounter : {true, false}) {
    auto owned = std::make_unique<ScriptedClock>();
    ScriptedClock& clock = *owned;
    Machine m(std::move(owned));
    ScriptedHost::start(kStartNs);
    m.setHostReaders(&ScriptedHost::precise, withCounter ? &ScriptedHost::counter : nullptr);
    for (const Step& step : steps) {
      ScriptedHost::advanceNs(step.advanceNs);
      clock.ms = step.clockMs;
      const int precise = ScriptedHost::preciseReads;
      const int clockReads = clock.reads;
      m.servicePoint();
      const bool readPrecise = ScriptedHost::preciseReads > precise;
      EXPECT_EQ(readPrecise, step.preciseRead || !withCounter)
          << "at clock ms " << step.clockMs << (withCounter ? "" : " without the counter");
      if (!readPrecise) {
        EXPECT_EQ(clock.reads, clockReads) << "at clock ms " << step.clockMs;
      }
      EXPECT_EQ(m.peek32(kBiosDataSegment, kBdaTickCount), step.ticks)
          << "at clock ms " << step.clockMs << (withCounter ? "" : " without the counter");
    }
  }
}

// A manual clock moves when a test says: every point reads it, counter or not.
TEST(ServicePointTicks, AManualClockIsReadAtEveryPointWithTheCounterToo) {
  auto owned = std::make_unique<ManualClock>(0);
  ManualClock& clock = *owned;
  Machine m(std::move(owned));
  ScriptedHost::start(1'000'000'000'000);
  m.setHostReaders(&ScriptedHost::precise, &ScriptedHost::counter);
  constexpr int64_t kCalibrationNs = 2 * CycleDeadline::kMinCalibrationSpanNs;
  for (uint32_t second = 0; second < 3; ++second) {
    m.servicePoint();
    EXPECT_EQ(m.peek32(kBiosDataSegment, kBdaTickCount), Clock::ticksAtMs(clock.nowMs()));
    clock.advanceMs(1000);
    ScriptedHost::advanceNs(kCalibrationNs);
  }
  // The host clocks stand still; the manual one moves a tick.
  constexpr int64_t kTickMs = 55;
  clock.advanceMs(kTickMs);
  m.servicePoint();
  EXPECT_EQ(m.peek32(kBiosDataSegment, kBdaTickCount), Clock::ticksAtMs(clock.nowMs()));
}

// The BIOS tick count in memory is brought up to date at every service
// point: never behind the clock, across several ticks of real time.
TEST(ServicePointTicks, TheCountInMemoryKeepsUpWithTheClock) {
  Machine m(std::make_unique<RealClock>(0, 1.0));
  setCurrentMachine(&m);
  constexpr uint32_t kTicksToWatch = 3;
  constexpr auto kDeadline = std::chrono::seconds(30);
  const auto start = std::chrono::steady_clock::now();
  const uint32_t first = m.clock().ticksSinceMidnight();
  uint32_t seen = first;
  while (seen < first + kTicksToWatch && std::chrono::steady_clock::now() - start < kDeadline) {
    const uint32_t before = m.clock().ticksSinceMidnight();
    m.servicePoint();
    seen = m.peek32(kBiosDataSegment, kBdaTickCount);
    ASSERT_GE(seen, before);
    ASSERT_LE(seen, m.clock().ticksSinceMidnight());
  }
  EXPECT_GE(seen, first + kTicksToWatch);
  setCurrentMachine(nullptr);
}

}  // namespace
}  // namespace lx::pc
