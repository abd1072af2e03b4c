// The resident FOSSIL driver on INT 14h, over in-memory lines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/com/fossil.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"

namespace lx::pc {
namespace {

using namespace fossil;

// Runs `step` at every service point, as a peer acting while the program
// waits would.
class PeerAction final : public IdleSource {
 public:
  // The count goes up before the call, so `step` sees 1 at the first service point; a test that
  // acts at `services == 3` acts at the third.
  explicit PeerAction(std::function<void(int)> step) : step_(std::move(step)) {}
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override { step_(++services); }
  int services = 0;

 private:
  std::function<void(int)> step_;
};

// A line that holds output until it has been flushed `held` times.
class HoldingLink final : public Link {
 public:
  int held = 3;
  int flushes = 0;
  ModemLines lines{true, true, true, false};
  bool rxAvailable() override { return false; }
  RxItem rxTake() override { return {}; }
  bool txReady() override { return true; }
  void txPut(uint8_t) override {}
  // Counts each call but stops `held` at zero. From the starting 3 the line turns idle at the
  // third flush, and a driver that flushed on after that would show up as `flushes` above 3.
  void flush() override {
    ++flushes;
    if (held > 0) --held;
  }
  bool txIdle() override { return held == 0; }
  ModemLines modemLines() override { return lines; }
  void setModemControl(bool, bool) override {}
  std::string describe() const override { return "holding"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}
};

// A line that logs every call the driver makes of it, answering as told.
class RecordingLink final : public Link {
 public:
  std::vector<std::string> calls;
  bool room = true;
  bool rxWaiting = false;
  bool idleLine = false;
  ModemLines lines{true, true, true, false};
  bool rxAvailable() override { return log("rxAvailable", rxWaiting); }
  RxItem rxTake() override { return {}; }
  bool txReady() override { return log("txReady", room); }
  // The byte is part of the entry, so one comparison of `calls` checks both the order of the calls
  // and what was sent: 'a' gives "txPut a".
  void txPut(uint8_t byte) override { calls.push_back(std::string("txPut ") + char(byte)); }
  void flush() override {}
  bool txIdle() override { return log("txIdle", idleLine); }
  ModemLines modemLines() override {
    calls.emplace_back("modemLines");
    return lines;
  }
  void setModemControl(bool, bool) override {}
  std::string describe() const override { return "recording"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}

 private:
  // Notes the query and hands the preset answer back, which keeps the bool overrides to one line
  // each; `modemLines` returns a struct and so adds its own entry.
  bool log(const char* call, bool answer) {
    calls.emplace_back(call);
    return answer;
  }
};

// One driver with a memory line on port 0 and nothing on the other ports. The order of the members
// matters: `driver` comes last, so it is built on a finished machine and is destroyed while the
// machine and the line still exist. The clock is manual, so no time passes unless something
// advances it.
class FossilTest : public ::testing::Test {
 protected:
  FossilTest() : machine(std::make_unique<ManualClock>(0)), driver(machine) {
    driver.addPort(0, line);
    driver.install();
  }
  // Makes one INT 14h call as a program would: function in AH, argument in AL, port in DX. Each
  // call starts from fresh registers, so what comes back owes nothing to the call before.
  Regs call(uint8_t function, uint8_t argument = 0, uint16_t port = 0) {
    Regs regs;
    regs.setAh(function);
    regs.setAl(argument);
    regs.dx = port;
    machine.int86(kIntSerial, regs);
    return regs;
  }
  Machine machine;
  MemoryLink line;
  Fossil driver;
};

// DTR is lowered first, so finding it raised proves that the initialise call did it.
TEST_F(FossilTest, InitialiseAnswersTheSignatureAndRaisesDtr) {
  line.dtr = false;
  Regs r = call(kInitialise);
  EXPECT_EQ(r.ax, kSignature);
  EXPECT_EQ(r.bh(), kRevision);
  EXPECT_EQ(r.bl(), kPeek);
  EXPECT_TRUE(line.dtr);
}

// Every call comes back at once with an answer for no line: status 0, receive a time-out in AH
// with AL zero, peek the nothing-waiting value. A receive that waited here would never end.
TEST_F(FossilTest, APortWithoutALineIsNotServed) {
  Regs r = call(kInitialise, 0, 1);
  EXPECT_NE(r.ax, kSignature);
  EXPECT_EQ(call(kStatus, 0, 1).ax, 0);
  EXPECT_EQ(call(kReceive, 0, 7).ax, kLineTimeout << 8);
  EXPECT_EQ(call(kPeek, 0, 0xFF).ax, kNothingWaiting);
}

// 0x05 goes in through AH and 0x42 through AL, so 0x0542 is simply the input coming back.
TEST_F(FossilTest, OtherFunctionsChangeNothing) {
  Regs r = call(0x05, 0x42);
  EXPECT_EQ(r.ax, 0x0542);
  EXPECT_EQ(r.bx, 0);
}

struct LineCase {
  uint8_t parameters;
  LineSettings expected;
};

// From the top, the byte holds three bits of speed, two of parity, one of stop bits and two of
// data bits. 0xA3 is 101 00 0 11: 2400 baud, no parity, one stop bit, eight data bits. A speed of
// 0 in the settings stands for no change of speed.
TEST_F(FossilTest, SetLineAppliesSpeedParityStopAndDataBits) {
  const LineCase cases[] = {
      {0xA3, {2400, 8, 'N', 1}},  // 101 00 0 11
      {0xFE, {9600, 7, 'E', 2}},  // 111 11 1 10
      {0x48, {300, 5, 'O', 1}},   // 010 01 0 00
      {0x31, {150, 6, 'N', 1}},   // 001 10 0 01: parity 10 is none
      {0x83, {1200, 8, 'N', 1}}, {0x6B, {600, 8, 'O', 1}}, {0xC7, {4800, 8, 'N', 2}},
      {0x03, {0, 8, 'N', 1}},  // 19200 and faster: the line keeps its speed
  };
  for (const LineCase& c : cases) {
    Regs r = call(kSetLine, c.parameters);
    EXPECT_EQ(line.settings.baud, c.expected.baud) << int(c.parameters);
    EXPECT_EQ(line.settings.dataBits, c.expected.dataBits) << int(c.parameters);
    EXPECT_EQ(line.settings.parity, c.expected.parity) << int(c.parameters);
    EXPECT_EQ(line.settings.stopBits, c.expected.stopBits) << int(c.parameters);
    // Setting the line answers with the status word, the same one a status call gives straight
    // afterwards.
    EXPECT_EQ(r.ax, call(kStatus).ax);
  }
}

struct StatusCase {
  const char* waiting;
  size_t txCapacity;
  ModemLines lines;
  uint16_t expected;
};

// AH carries 01h for a waiting byte, 20h for room to send and 40h for an idle transmitter; AL
// carries 80h carrier, 40h ring, 20h DSR and 10h CTS, with 08h set in every case. Carrier, DSR and
// CTS give 80h + 20h + 10h + 08h = B8h, and with room and an idle line the word is 60B8h.
TEST_F(FossilTest, StatusReportsLineAndModemBits) {
  const StatusCase cases[] = {
      {"", SIZE_MAX, {true, true, true, false}, 0x60B8},
      {"x", SIZE_MAX, {true, true, true, false}, 0x61B8},
      {"", 0, {true, true, true, false}, 0x40B8},
      {"", SIZE_MAX, {false, false, false, false}, 0x6008},
      {"", SIZE_MAX, {false, false, true, true}, 0x6058},
      {"", SIZE_MAX, {false, true, false, false}, 0x6028},
  };
  for (const StatusCase& c : cases) {
    // The cases share one line, so a byte left over from the case before would set the data-ready
    // bit in this one.
    line.toChip.clear();
    line.send(c.waiting);
    line.txCapacity = c.txCapacity;
    line.lines = c.lines;
    EXPECT_EQ(call(kStatus).ax, c.expected) << c.waiting << " " << c.txCapacity;
  }
}

struct TransmitCase {
  const char* what;
  const char* waiting;  // bytes from the caller
  bool peeked;          // the first of them taken by a peek
  size_t txCapacity;    // room before the byte
  ModemLines lines;
  uint16_t expected;
};

// The status in AX must describe the line after the byte has gone out. With room for one byte,
// sending it uses that room, so the 20h bit is already clear in the answer: 40B8h, not 60B8h.
TEST_F(FossilTest, TransmitAnswersTheStatusTheLineIsInAfterTheByte) {
  const TransmitCase cases[] = {
      {"streaming", "", false, SIZE_MAX, {true, true, true, false}, 0x60B8},
      {"caller's byte waiting", "x", false, SIZE_MAX, {true, true, true, false}, 0x61B8},
      {"caller's byte peeked", "x", true, SIZE_MAX, {true, true, true, false}, 0x61B8},
      {"the byte used the last room", "", false, 1, {true, true, true, false}, 0x40B8},
      {"ringing, no DSR", "", false, SIZE_MAX, {true, false, true, true}, 0x60D8},
      {"CTS only", "", false, SIZE_MAX, {false, false, true, false}, 0x6018},
  };
  for (const TransmitCase& c : cases) {
    line.toChip.clear();
    line.send(c.waiting);
    // A peek moves the byte from the line into the driver, so the line itself is empty by the time
    // of the transmit; the status must count the byte held by the driver to give 61h in AH.
    if (c.peeked) call(kPeek);
    line.txCapacity = c.txCapacity;
    line.lines = c.lines;
    line.fromChip.clear();
    Regs r = call(kTransmit, 'T');
    EXPECT_EQ(line.fromChip, "T") << c.what;
    EXPECT_EQ(r.ax, c.expected) << c.what;
    // Nothing happens between the two calls, so a separate status read has to agree with the one
    // the transmit returned.
    EXPECT_EQ(r.ax, call(kStatus).ax) << c.what;
    // Clearing `toChip` does not reach a byte the driver holds, so without this read the next case
    // would report data ready.
    if (c.peeked) call(kReceive);  // the peeked byte goes
  }
}

// Pins the exact queries and their order: one look for room, the byte, then the four reads that
// make up the status. Any change to how the driver asks the line shows here, even when the answers
// stay the same.
TEST(Fossil, TransmitAsksTheLineWhatTheCallsOneByOneDid) {
  Machine machine(std::make_unique<ManualClock>(0));
  RecordingLink line;
  Fossil driver(machine);
  driver.addPort(0, line);
  driver.install();
  Regs regs;
  regs.setAh(kTransmit);
  regs.setAl('a');
  machine.int86(kIntSerial, regs);
  const std::vector<std::string> statusRead = {"rxAvailable", "txReady", "txIdle", "modemLines"};
  std::vector<std::string> expected = {"txReady", "txPut a"};
  expected.insert(expected.end(), statusRead.begin(), statusRead.end());
  EXPECT_EQ(line.calls, expected);

  // No room: the byte waits, with the carrier there, until room comes.
  line.calls.clear();
  line.room = false;
  PeerAction peer([&line](int services) {
    if (services > 1) line.room = true;  // after the call's own service point
  });
  machine.addIdleSource(&peer);
  // The status came back in AX, over the function and the byte, so both have to be loaded again.
  regs.setAh(kTransmit);
  regs.setAl('b');
  machine.int86(kIntSerial, regs);
  machine.removeIdleSource(&peer);
  // The first `txReady` finds no room, `modemLines` finds the carrier there and so the driver
  // waits; the second `txReady` finds the room the peer made.
  expected = {"txReady", "modemLines", "txReady", "txPut b"};
  expected.insert(expected.end(), statusRead.begin(), statusRead.end());
  EXPECT_EQ(line.calls, expected);
  // Room gives 20h and the modem lines B8h; the idle bit 40h is missing because `idleLine` stays
  // false.
  EXPECT_EQ(regs.ax, 0x20B8);
}

// Room for one byte comes at the third service point, so the byte can arrive only if the driver
// kept servicing the machine while it waited.
TEST_F(FossilTest, TransmitWaitsForRoomWhileTheCallerIsThere) {
  line.txCapacity = 0;
  PeerAction peer([this](int services) {
    if (services == 3) line.txCapacity = 1;
  });
  machine.addIdleSource(&peer);
  Regs r = call(kTransmit, 'A');
  machine.removeIdleSource(&peer);
  EXPECT_EQ(line.fromChip, "A");
  EXPECT_GE(peer.services, 3);
  EXPECT_EQ(r.ax, call(kStatus).ax);
  EXPECT_FALSE(r.ah() & kLineThre);  // the one byte of room is used
}

// With no carrier and no room the byte is dropped and the call returns; the clear carrier bit in
// AL is what tells the program. No peer makes room here, so a driver that waited would hang the
// test.
TEST_F(FossilTest, TransmitToALineWithoutCarrierDoesNotWait) {
  line.txCapacity = 0;
  line.lines = {};
  Regs r = call(kTransmit, 'A');
  EXPECT_EQ(line.fromChip, "");
  EXPECT_FALSE(r.al() & kModemDcd);
}

TEST_F(FossilTest, ReceiveWaitsForAByte) {
  PeerAction peer([this](int services) {
    if (services == 4) line.send("k");
  });
  machine.addIdleSource(&peer);
  Regs r = call(kReceive);
  machine.removeIdleSource(&peer);
  EXPECT_EQ(r.ax, 'k');
  EXPECT_GE(peer.services, 4);
}

// Data must be looked for before the carrier: the first call finds neither and times out, the
// second returns the byte although the carrier is still gone.
TEST_F(FossilTest, ReceiveEndsWithATimeOutWhenTheCallerIsGone) {
  line.lines = {};
  EXPECT_EQ(call(kReceive).ax, kLineTimeout << 8);
  // What arrived before the carrier went is still there to read.
  line.send("z");
  EXPECT_EQ(call(kReceive).ax, 'z');
}

TEST_F(FossilTest, ABreakReadsAsNul) {
  // Put into the queue by hand, since `send` takes only text and a break is a kind of item, not a
  // byte value.
  line.toChip.push_back({RxItem::Kind::Break, 0});
  EXPECT_EQ(call(kPeek).ax, 0);
  EXPECT_EQ(call(kReceive).ax, 0);
}

TEST_F(FossilTest, PeekShowsTheNextByteAndLeavesIt) {
  line.send("ab");
  EXPECT_EQ(call(kPeek).ax, 'a');
  EXPECT_EQ(call(kPeek).ax, 'a');
  // The peeked byte still counts as waiting; the bit clears only once 'b', the last byte, has been
  // received.
  EXPECT_TRUE(call(kStatus).ah() & kLineDataReady);
  EXPECT_EQ(call(kReceive).ax, 'a');
  EXPECT_EQ(call(kPeek).ax, 'b');
  EXPECT_EQ(call(kReceive).ax, 'b');
  EXPECT_EQ(call(kPeek).ax, kNothingWaiting);
  EXPECT_FALSE(call(kStatus).ah() & kLineDataReady);
}

TEST_F(FossilTest, LoweringDtrHangsUpAndRaisingItComesBack) {
  call(kInitialise);
  call(kSetDtr, kDtrLower);
  EXPECT_EQ(line.hangUps, 1);
  EXPECT_FALSE(line.dtr);
  call(kSetDtr, kDtrRaise);
  EXPECT_TRUE(line.dtr);
}

TEST(Fossil, FlushWaitsUntilTheLineHasSentEverything) {
  Machine machine(std::make_unique<ManualClock>(0));
  HoldingLink held;
  Fossil driver(machine);
  driver.addPort(0, held);
  driver.install();
  Regs regs;
  regs.setAh(kFlushOutput);
  machine.int86(kIntSerial, regs);
  EXPECT_EQ(held.held, 0);
  EXPECT_EQ(held.flushes, 3);

  // Without carrier nothing more will leave: no wait.
  held.held = 3;
  held.flushes = 0;
  held.lines = {};
  // The same registers go in again, so this relies on the flush having left its function number in
  // AH.
  machine.int86(kIntSerial, regs);
  // The line is flushed once before the missing carrier ends the call, and two of the three
  // flushes it asks for are never made.
  EXPECT_EQ(held.flushes, 1);
}

TEST(Fossil, GoingTakesTheServiceAway) {
  Machine machine(std::make_unique<ManualClock>(0));
  {
    Fossil driver(machine);
    driver.install();
    EXPECT_TRUE(machine.hasService(kIntSerial));
  }
  EXPECT_FALSE(machine.hasService(kIntSerial));
}

}  // namespace
}  // namespace lx::pc
