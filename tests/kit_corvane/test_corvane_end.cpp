// The normal end of host kit B under a SIGTERM or a carrier drop that comes
// at any moment of it: the end is decided once. A SIGTERM either ends the
// program (143, the drop file as the BBS wrote it) or waits for the normal
// close (0, the drop file written back); a carrier drop either is seen by
// the key wait (the drop file says so) or comes after the close began and
// changes nothing. Never a mix of two ends.
#include <csignal>

#include "platform/dos/signals.h"
#include "test_corvane_fixture.h"

namespace lx::corvane::kit_test {
namespace {

// Acts at the n-th service point from its start (counted from 1).
class ActAtServicePoint final : public pc::IdleSource {
 public:
  ActAtServicePoint(int64_t at, std::function<void()> act) : at_(at), act_(std::move(act)) {}
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    if (++count == at_) act_();
  }
  int64_t count = 0;

 private:
  int64_t at_;
  std::function<void()> act_;
};

enum class Event : uint8_t { Sigterm, CarrierDrop };

constexpr int64_t kVisitMs = 60000;
constexpr int64_t kIdleStepMs = 250;
constexpr int kLastKeyWaits = 3;

struct EndOutcome {
  int exitCode = -1;
  std::string drop;    // the drop file's bytes afterwards
  int64_t points = 0;  // service points the end went through
};

// One online visit ended as the lister's normal end ends it after the last
// key, with SIGTERM at service point `at` from the last waits for the key
// (0: none).
EndOutcome normalEndWith(Event event, int64_t at, std::string& dropBefore) {
  KitMachine m;
  BbsTree tree;
  tree.drop.setLocalMode(false);
  m.addUart();
  auto door = std::make_unique<CorvaneDoor>();
  door->startLocalScreen();
  startCorvaneSerial();
  tree.write();
  tree.install({"1"});
  door->doorStart();
  pc::dos::installSignalHandlers(m.machine());
  m.clock().advanceMs(kVisitMs);  // so that the close has seconds used to write back
  m.tickWhileIdle(kIdleStepMs);
  // A caller slow to take the last output: the close waits for it to drain.
  m.link().txCapacity = 0;
  door->writeText("Good bye");
  dropBefore = tree.readFile("BBS/NODE/CVDOOR.1");

  ActAtServicePoint signal(at, [&m, event] {
    if (event == Event::Sigterm) {
      std::raise(SIGTERM);
    } else {
      // The caller is gone: what is still sent goes nowhere.
      m.link().lines.dcd = false;
      m.link().txCapacity = SIZE_MAX;
    }
  });
  m.machine().addIdleSource(&signal);
  EndOutcome outcome;
  outcome.exitCode = test_support::exitCodeOf([&] {
    // The last moments of the press-a-key wait, then the key's normal end.
    for (int wait = 0; wait < kLastKeyWaits; ++wait) {
      door->pollKey();
      m.machine().idle();
    }
    door->doorClose();
    pc::dos::terminate(0);
  });
  m.machine().removeIdleSource(&signal);
  outcome.points = signal.count;
  outcome.drop = tree.readFile("BBS/NODE/CVDOOR.1");
  door.reset();
  return outcome;
}

TEST(CorvaneEnd, SigtermAtAnyPointOfTheNormalEndHasOneOutcome) {
  std::string original;
  const EndOutcome normal = normalEndWith(Event::Sigterm, 0, original);
  ASSERT_EQ(normal.exitCode, 0);
  ASSERT_TRUE(normal.drop != original);  // the seconds used are written back
  ASSERT_GT(normal.points, 1);
  int bySignal = 0;
  for (int64_t at = 1; at <= normal.points + 1; ++at) {
    SCOPED_TRACE(at);
    std::string before;
    const EndOutcome run = normalEndWith(Event::Sigterm, at, before);
    if (run.exitCode == pc::dos::kExitCodeTerminated) {
      ++bySignal;
      EXPECT_TRUE(run.drop == before) << "ended by the signal with the drop file written";
    } else {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_TRUE(run.drop == normal.drop) << "ended normally without the whole close";
    }
  }
  // A signal while the key is awaited ends the program by the signal.
  EXPECT_GE(bySignal, kLastKeyWaits);
}

TEST(CorvaneEnd, CarrierDropAtAnyPointOfTheNormalEndHasOneOutcome) {
  std::string original;
  const EndOutcome normal = normalEndWith(Event::CarrierDrop, 0, original);
  ASSERT_EQ(normal.exitCode, 0);
  int seenLost = 0;
  for (int64_t at = 1; at <= normal.points + 1; ++at) {
    SCOPED_TRACE(at);
    std::string before;
    const EndOutcome run = normalEndWith(Event::CarrierDrop, at, before);
    EXPECT_EQ(run.exitCode, 0);
    records::DropRecord drop;
    ASSERT_EQ(run.drop.size(), records::DropRecord::kSize);
    std::copy(run.drop.begin(), run.drop.end(), drop.bytes());
    if (drop.carrierLost()) {
      ++seenLost;
      drop.setCarrierLost(false);
      // Apart from the flag, the same close: the seconds used are written back.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(drop.bytes()), run.drop.size()),
                normal.drop);
    } else {
      EXPECT_TRUE(run.drop == normal.drop);
    }
  }
  EXPECT_GE(seenLost, 1);
}

}  // namespace
}  // namespace lx::corvane::kit_test
