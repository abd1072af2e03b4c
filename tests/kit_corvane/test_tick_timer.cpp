// The tick timer, across midnight included.
#include <gtest/gtest.h>

#include "kit_corvane/serial/heap.h"
#include "kit_corvane/serial/tick_timer.h"
#include "kit_corvane/serial_test_machine.h"
#include "platform/bios_data.h"

namespace lx::corvane {
namespace {

using testing::SerialTestMachine;

// Checks a timer built on the BIOS tick counter, which starts again from 0 at midnight, and the
// heap account and range helpers. timerStart stores the current tick and the end tick, and
// timerExpired compares them with the counter as it is when called, so the tests move a manual
// clock between the two calls.
constexpr int32_t kDay = static_cast<int32_t>(pc::kTicksPerDay);

// Milliseconds of the clock at which the tick counter reads `tick`.
int64_t msOfTick(int64_t midnightMs, int64_t tick) {
  // Rounds up, as rounding down would land in the tick before: tick 1000 begins at 54925.49 ms, so
  // the result is 54926. The product needs 64 bits.
  return midnightMs + (tick * 86400000 + kDay - 1) / kDay;
}

TEST(TickTimer, ADayIsTheLongestWait) {
  SerialTestMachine t;
  TickTimer timer;
  timerStart(timer, 2000000);
  EXPECT_EQ(timer.expire - timer.start, 1573040);
  timerStart(timer, 1573040);
  EXPECT_EQ(timer.expire - timer.start, 1573040);
}

TEST(TickTimer, ExpiresOnceMoreThanItsTicksHavePassed) {
  int64_t midnight = pc::localMs(2024, 3, 5, 0, 0, 0);
  SerialTestMachine t(SerialTestMachine::Board::At, msOfTick(midnight, 1000));
  TickTimer timer;
  timerStart(timer, 200);
  EXPECT_EQ(timer.start, 1000);
  t.clock->set(msOfTick(midnight, 1200));
  // The start tick may be partly over already, so 200 counter steps can be less than 200 full
  // ticks; the timer waits for one more.
  EXPECT_FALSE(timerExpired(timer));
  t.clock->set(msOfTick(midnight, 1201));
  EXPECT_TRUE(timerExpired(timer));
}

TEST(TickTimer, RunsAcrossMidnight) {
  int64_t nextMidnight = pc::localMs(2024, 3, 6, 0, 0, 0);
  int64_t start = nextMidnight - 2500;  // about 45 ticks before midnight
  SerialTestMachine t(SerialTestMachine::Board::At, start);
  TickTimer timer;
  timerStart(timer, 200);
  int32_t startTick = timer.start;
  ASSERT_GT(startTick, kDay - 50);
  bool sawMidnight = false;
  // Steps of 10 ms are shorter than a tick, so no counter value is skipped, and 15 seconds is
  // about 273 ticks, well past the 200.
  for (int64_t ms = start; ms < start + 15000; ms += 10) {
    t.clock->set(ms);
    int32_t now = static_cast<int32_t>(t.machine->biosTicks());
    sawMidnight = sawMidnight || now < startTick;
    // Adding a day keeps the difference positive after midnight: from 1572995 to 100 is -1572895 +
    // 1573040 = 145.
    int32_t elapsed = (now - startTick + kDay) % kDay;
    ASSERT_EQ(timerExpired(timer), elapsed > 200) << "at tick " << now;
  }
  EXPECT_TRUE(sawMidnight);
}

TEST(TickTimer, ZeroTicksExpireWithTheNextTick) {
  int64_t midnight = pc::localMs(2024, 3, 5, 0, 0, 0);
  SerialTestMachine t(SerialTestMachine::Board::At, msOfTick(midnight, 500));
  TickTimer timer;
  timerStart(timer, 0);
  EXPECT_FALSE(timerExpired(timer));
  t.clock->set(msOfTick(midnight, 501));
  EXPECT_TRUE(timerExpired(timer));
}

TEST(HeapRoutines, CheckedAllocationAndRange) {
  SerialTestMachine t;
  HeapAccount& account = t.machine->addComponent(std::make_unique<HeapAccount>());
  account.limit = 100;
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  EXPECT_TRUE(allocChecked(a, 60));
  EXPECT_NE(a, nullptr);
  // 60 + 41 is one over the limit of 100, while 60 + 40 below just fits.
  EXPECT_FALSE(allocChecked(b, 41));
  EXPECT_EQ(b, nullptr);
  EXPECT_TRUE(allocChecked(b, 40));
  freeChecked(a, 60);
  EXPECT_EQ(a, nullptr);
  freeChecked(a, 60);  // a nil block is left alone
  freeChecked(b, 40);
  // Also shows that the second free of a did not take its 60 off the account again.
  EXPECT_EQ(account.inUse, 0u);
  EXPECT_TRUE(inRange(10, 10, 65521));
  EXPECT_TRUE(inRange(65521, 10, 65521));
  EXPECT_FALSE(inRange(9, 10, 65521));
  EXPECT_FALSE(inRange(65522, 10, 65521));
}

}  // namespace
}  // namespace lx::corvane
