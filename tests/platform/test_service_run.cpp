// Runs of INT 14h calls (Machine::int86Each) through the resident FOSSIL:
// the same calls, asking the line the same things, with the same service
// points between them as int86 one byte at a time; the host time a run's
// points decide on is read afresh where it must be.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/coarse_clock.h"
#include "platform/com/fossil.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"

namespace lx::pc {
namespace {

using namespace fossil;

constexpr int kIrqCom1 = 4;
constexpr uint8_t kVectorCom1 = kMasterVectorBase + kIrqCom1;
constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr int kReuse = ServiceRun::kPointsPerHostReading;

// What the driver asked of the line, what the sources and the interrupt
// handler did, in order. Global: the handler is a plain function.
std::vector<std::string> events;
void note(std::string event) {
  events.push_back(std::move(event));
}

// Given to INT 14h by the next interrupt, as a program hooking it would.
Service hookOnInterrupt;

void onCom1() {
  note("irq");
  machine().setIrqLine(kIrqCom1, false);
  if (hookOnInterrupt) machine().setService(kIntSerial, std::exchange(hookOnInterrupt, {}));
  machine().out8(kPicMasterCommand, kNonSpecificEoi);
}

// A program's own INT 14h handler: notes each byte it is given.
void hookService(Regs& regs) {
  note(std::string("hook ") + static_cast<char>(regs.al()));
  regs.ax = 0x1234;
}

// A line that notes every call the driver makes of it; at each put it runs
// the test's step with the number of bytes put so far.
class NotingLine final : public Link {
 public:
  size_t room = SIZE_MAX;
  ModemLines lines{true, true, true, false};
  bool rxWaiting = false;
  std::function<void(size_t puts)> onPut;

  bool rxAvailable() override { return noted("rxAvailable", rxWaiting); }
  RxItem rxTake() override { return {}; }
  bool txReady() override { return noted("txReady", room > 0); }
  void txPut(uint8_t byte) override {
    note(std::string("put ") + static_cast<char>(byte));
    if (room != SIZE_MAX) --room;
    ++puts_;
    if (onPut) onPut(puts_);
  }
  void flush() override {}
  bool txIdle() override { return noted("txIdle", false); }
  ModemLines modemLines() override {
    note("modemLines");
    return lines;
  }
  void setModemControl(bool, bool) override {}
  std::string describe() const override { return "noting"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}

 private:
  static bool noted(const char* call, bool answer) {
    note(call);
    return answer;
  }
  size_t puts_ = 0;
};

// A source that notes its services and runs the test's step at each; a
// quiet one is served only once woken, a busy one at every point (and the
// idle wait does not sleep for it).
class NotingSource final : public IdleSource {
 public:
  enum class Kind : uint8_t { Quiet, Busy };
  NotingSource(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {
    if (kind_ == Kind::Quiet) quietUntil(kQuietForever);
  }
  std::function<void(int services)> onService;

  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    note("served " + name_);
    if (kind_ == Kind::Quiet) quietUntil(kQuietForever);
    if (onService) onService(++services_);
  }
  bool busy() const override { return kind_ == Kind::Busy; }
  void quietTill(int64_t ns) { quietUntil(ns); }

 private:
  std::string name_;
  Kind kind_;
  int services_ = 0;
};

// A machine with the FOSSIL serving the noting line as port 0, a busy peer
// and a quiet source, the COM1 interrupt unmasked.
struct Rig {
  explicit Rig(std::unique_ptr<Clock> clock) : m(std::move(clock)), driver(m) {
    setCurrentMachine(&m);
    events.clear();
    hookOnInterrupt = {};
    driver.addPort(0, line);
    driver.install();
    m.addIdleSource(&peer);
    m.addIdleSource(&quiet);
    m.setVector(kVectorCom1, onCom1);
    m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << kIrqCom1));
    m.servicePoint();  // the tick count worked out; the points after are ordinary
    events.clear();
  }
  ~Rig() {
    m.removeIdleSource(&peer);
    m.removeIdleSource(&quiet);
    setCurrentMachine(nullptr);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Machine m;
  NotingLine line;
  Fossil driver;
  NotingSource peer{"peer", NotingSource::Kind::Busy};
  NotingSource quiet{"quiet", NotingSource::Kind::Quiet};
};

enum class Sending : uint8_t { OneByOne, AsARun };

Regs givenRegs(uint16_t port) {
  Regs regs;
  regs.setAh(kTransmit);
  regs.dx = port;
  regs.bx = 0xBEEF;  // not the driver's: every call is given it and leaves it
  regs.cx = 0x0C0C;
  return regs;
}

Regs send(Machine& m, const std::string& text, uint16_t port, Sending how) {
  const Regs given = givenRegs(port);
  Regs regs = given;
  if (how == Sending::AsARun) {
    m.int86Each(kIntSerial, regs, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return regs;
  }
  for (char c : text) {
    regs = given;
    regs.setAl(static_cast<uint8_t>(c));
    m.int86(kIntSerial, regs);
  }
  return regs;
}

std::string regsText(const Regs& r) {
  char text[64];
  std::snprintf(text, sizeof text, "AX %04X BX %04X CX %04X DX %04X", r.ax, r.bx, r.cx, r.dx);
  return text;
}

// True when `wanted` appears in `seen` in that order, not necessarily next
// to each other.
bool inOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& e : seen) {
    if (next < wanted.size() && e == wanted[next]) ++next;
  }
  return next == wanted.size();
}

struct RunCase {
  const char* what;
  std::function<void(Rig&)> setUp;
  uint16_t port;
  std::vector<std::string> expectInOrder;  // in the run's events
};

const std::string kText = "abcdefghijklmnopqrst";  // more than two readings' worth

std::vector<RunCase> runCases() {
  return {
      {"streaming", [](Rig&) {}, 0, {"served peer", "put a", "served peer", "put t"}},
      {"a byte from the caller waiting", [](Rig& r) { r.line.rxWaiting = true; }, 0, {"put t"}},
      {"the line fills and room comes in the wait",
       [](Rig& r) {
         r.line.room = 3;
         r.peer.onService = [&r](int) {
           if (r.line.room == 0 && r.line.onPut == nullptr) {
             r.line.room = SIZE_MAX;
             r.line.onPut = [](size_t) {};  // room came once
           }
         };
       },
       0,
       {"put c", "txReady", "modemLines", "served peer", "put d", "put t"}},
      {"no room and no carrier",
       [](Rig& r) {
         r.line.room = 0;
         r.line.lines = {};
       },
       0,
       {"txReady", "modemLines", "txReady", "rxAvailable"}},
      {"a port without a line", [](Rig&) {}, 1, {"served peer"}},
      {"an interrupt raised by a put",
       [](Rig& r) {
         r.line.onPut = [](size_t puts) {
           if (puts == 3) machine().setIrqLine(kIrqCom1, true);
         };
       },
       0,
       {"put c", "modemLines", "irq", "served peer", "put d"}},
      {"an interrupt raised by a source",
       [](Rig& r) {
         r.peer.onService = [](int services) {
           if (services == 5) machine().setIrqLine(kIrqCom1, true);
         };
       },
       0,
       {"put d", "served peer", "irq", "txReady", "put e"}},
      {"a source woken by a put",
       [](Rig& r) {
         r.line.onPut = [&r](size_t puts) {
           if (puts == 4 || puts == 11) r.quiet.wake();
         };
       },
       0,
       {"put d", "served quiet", "put e", "put k", "served quiet", "put l"}},
      {"a handler hooks the vector",
       [](Rig& r) {
         hookOnInterrupt = hookService;
         r.line.onPut = [](size_t puts) {
           if (puts == 3) machine().setIrqLine(kIrqCom1, true);
         };
       },
       0,
       {"put c", "irq", "served peer", "hook d", "hook t"}},
      {"a source hooks the vector at a point",
       [](Rig& r) {
         r.peer.onService = [](int services) {
           if (services == 4) machine().setService(kIntSerial, hookService);
         };
       },
       0,
       {"put c", "served peer", "hook d", "served peer", "hook e"}},
  };
}

struct ClockCase {
  const char* what;
  std::function<std::unique_ptr<Clock>()> make;
};

const ClockCase kClocks[] = {
    // The count moves seconds apart: a run's points reuse their readings.
    {"slow real clock", [] { return std::make_unique<RealClock>(0, 0.01); }},
    // A manual clock is read at every point.
    {"manual clock", [] { return std::make_unique<ManualClock>(0); }},
};

TEST(ServiceRun, ARunMakesTheCallsOneByOneCallsMakeAtTheSamePoints) {
  for (const ClockCase& clock : kClocks) {
    for (const RunCase& c : runCases()) {
      std::vector<std::string> seen[2];
      std::string regs[2];
      for (Sending how : {Sending::OneByOne, Sending::AsARun}) {
        Rig rig(clock.make());
        c.setUp(rig);
        regs[static_cast<int>(how)] = regsText(send(rig.m, kText, c.port, how));
        seen[static_cast<int>(how)] = events;
      }
      const std::string what = std::string(c.what) + ", " + clock.what;
      EXPECT_EQ(seen[1], seen[0]) << what;
      EXPECT_EQ(regs[1], regs[0]) << what;
      EXPECT_TRUE(inOrder(seen[1], c.expectInOrder)) << what;
    }
  }
}

// A coarse host clock the test moves, counting its reads.
struct ScriptedCoarse {
  static inline int64_t ns = 0;
  static inline int reads = 0;
  static int64_t read() {
    ++reads;
    return ns;
  }
};

// A machine whose runs read the scripted coarse clock, started at the real
// one's time (the tick count's deadlines come from the real clocks), with
// a quiet source and a line whose every put moves the scripted clock on.
struct CoarseRig {
  static constexpr int64_t kNsPerPut = 1'000;

  CoarseRig() : m(std::make_unique<RealClock>(0, 0.01)), driver(m) {
    setCurrentMachine(&m);
    driver.addPort(0, line);
    driver.install();
    m.addIdleSource(&source);
    m.servicePoint();
    ScriptedCoarse::ns = coarseNowNs();
    ScriptedCoarse::reads = 0;
    m.setRunCoarseReader(&ScriptedCoarse::read);
    line.onPut = [this](size_t puts) {
      ScriptedCoarse::ns += kNsPerPut;
      if (puts == wakeAtPut) source.wake();
    };
    source.onService = [this](int) { servedAfterPuts.push_back(putsSoFar()); };
    events.clear();
  }
  ~CoarseRig() {
    m.removeIdleSource(&source);
    setCurrentMachine(nullptr);
  }
  CoarseRig(const CoarseRig&) = delete;
  CoarseRig& operator=(const CoarseRig&) = delete;

  void sendRun(size_t count) { send(m, std::string(count, 'x'), 0, Sending::AsARun); }
  size_t putsSoFar() const {
    size_t puts = 0;
    for (const std::string& e : events) puts += e.starts_with("put ") ? 1 : 0;
    return puts;
  }

  Machine m;
  NotingLine line;
  Fossil driver;
  NotingSource source{"source", NotingSource::Kind::Quiet};
  size_t wakeAtPut = 0;  // 0: none
  std::vector<size_t> servedAfterPuts;
};

// The first point of every run reads the coarse clock; its reading serves
// the points after it, up to kPointsPerHostReading in all, unless a point
// served a source.
TEST(ServiceRun, ARunReadsTheCoarseClockAtItsStartAndOnceEveryFewPoints) {
  struct Case {
    const char* what;
    int runs;
    size_t bytesPerRun;
    size_t wakeAtPut;
    int reads;
  };
  const Case cases[] = {
      {"one byte", 1, 1, 0, 1},
      {"one reading's worth", 1, kReuse, 0, 1},
      {"one more", 1, kReuse + 1, 0, 2},
      {"two readings' worth and some", 1, 2 * kReuse + 4, 0, 3},
      {"every run starts afresh", 2, 3, 0, 2},
      // Put 3 wakes the source: point 4 serves it, point 5 reads afresh.
      {"a point that serves", 1, 2 * kReuse, 3, 3},
  };
  for (const Case& c : cases) {
    CoarseRig rig;
    rig.wakeAtPut = c.wakeAtPut;
    for (int run = 0; run < c.runs; ++run) rig.sendRun(c.bytesPerRun);
    EXPECT_EQ(ScriptedCoarse::reads, c.reads) << c.what;
    EXPECT_EQ(rig.putsSoFar(), c.runs * c.bytesPerRun) << c.what;
  }
}

// A source due by the time is served at the first point whose reading has
// reached its deadline, which may be a few points after the clock has; a
// woken one at the very next point, whatever the reading.
TEST(ServiceRun, TimeDecidesByTheRunsReadingAWakeAtTheNextPoint) {
  {
    CoarseRig rig;
    // Due from the time of the third point on (two puts later), as the
    // source says at a service before the run.
    const int64_t dueNs = ScriptedCoarse::ns + 2 * CoarseRig::kNsPerPut;
    rig.source.onService = [&rig, dueNs](int) {
      rig.source.quietTill(dueNs);
      rig.source.onService = [&rig](int) { rig.servedAfterPuts.push_back(rig.putsSoFar()); };
    };
    rig.source.wake();
    rig.m.servicePoint();
    rig.sendRun(2 * kReuse);
    EXPECT_EQ(rig.servedAfterPuts, std::vector<size_t>{kReuse}) << "the second reading's point";
  }
  {
    CoarseRig rig;
    rig.wakeAtPut = 2;
    rig.sendRun(2 * kReuse);
    EXPECT_EQ(rig.servedAfterPuts, std::vector<size_t>{2});
  }
}

// Near a move of the tick count, a run's points reuse the cycle counter's
// reading too. Each put moves the host clocks and the machine's clock on a
// microsecond, far less than the counter's bound keeps back: the count
// moves at the same bytes as with calls one at a time, with or without the
// counter, and with it the run reads the counter a few times less.
TEST(ServiceRun, NearAMoveARunMovesTheCountAtTheSameBytesAsCallsOneByOne) {
  constexpr int64_t kNsPerMs = 1'000'000;
  constexpr int64_t kStartNs = 1'000'000 * kNsPerMs;
  constexpr int64_t kNsPerPut = 1'000;
  constexpr int64_t kRealNsPerClockMs =
      static_cast<int64_t>(ScriptedClock::kRealMsPerClockMs * kNsPerMs);
  constexpr size_t kBytes = 2'000;  // 2 ms of host time: several moves
  for (const bool withCounter : {true, false}) {
    std::vector<uint32_t> ticksAtPut[2];
    int counterReads[2] = {};
    for (Sending how : {Sending::OneByOne, Sending::AsARun}) {
      auto owned = std::make_unique<ScriptedClock>();
      ScriptedClock& clock = *owned;
      Machine m(std::move(owned));
      setCurrentMachine(&m);
      NotingLine line;
      Fossil driver(m);
      driver.addPort(0, line);
      driver.install();
      ScriptedHost::start(kStartNs);
      m.setHostReaders(&ScriptedHost::precise, withCounter ? &ScriptedHost::counter : nullptr);
      // Two points far enough apart teach the counter its rate.
      m.servicePoint();
      ScriptedHost::advanceNs(2 * CycleDeadline::kMinCalibrationSpanNs);
      const int64_t baseNs = ScriptedHost::ns;
      m.servicePoint();
      std::vector<uint32_t>& ticks = ticksAtPut[static_cast<int>(how)];
      line.onPut = [&](size_t) {
        ticks.push_back(m.peek32(kBiosDataSegment, kBdaTickCount));
        ScriptedHost::advanceNs(kNsPerPut);
        clock.ms = (ScriptedHost::ns - baseNs) / kRealNsPerClockMs;
      };
      const int readsBefore = ScriptedHost::counterReads;
      send(m, std::string(kBytes, 'x'), 0, how);
      counterReads[static_cast<int>(how)] = ScriptedHost::counterReads - readsBefore;
      setCurrentMachine(nullptr);
    }
    const char* what = withCounter ? "with the counter" : "without the counter";
    EXPECT_EQ(ticksAtPut[1], ticksAtPut[0]) << what;
    ASSERT_EQ(ticksAtPut[0].size(), kBytes) << what;
    EXPECT_GT(ticksAtPut[0].back(), ticksAtPut[0].front() + 2) << what;
    if (withCounter) {
      EXPECT_LT(counterReads[1] * 2, counterReads[0]) << what;
    }
  }
}

}  // namespace
}  // namespace lx::pc
