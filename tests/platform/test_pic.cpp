// The 8259 pair: masks, edges, priority, in-service, EOI, cascade, spurious
// requests, and delivery only while the interrupt flag is set.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/serial/pic.h"

namespace lx::pc {
namespace {

constexpr int kIrqCom2 = 3;
constexpr int kIrqCom1 = 4;
constexpr int kIrqKeyboard = 1;
constexpr int kIrqSlave = 11;
constexpr uint8_t kVectorCom2 = kMasterVectorBase + kIrqCom2;
constexpr uint8_t kVectorCom1 = kMasterVectorBase + kIrqCom1;
// The slave counts its inputs from 0, so IRQ 11 is its input 3 and arrives at the slave's base
// plus 3.
constexpr uint8_t kVectorSlave = kSlaveVectorBase + (kIrqSlave - 8);
// An 8259 that finds no request left when it is acknowledged answers as its input 7, so a spurious
// interrupt comes at either chip's base plus 7.
constexpr uint8_t kVectorSpuriousMaster = kMasterVectorBase + 7;
constexpr uint8_t kVectorSpuriousSlave = kSlaveVectorBase + 7;
// OCW3 chooses which register reads of the command port return, and the choice stays until another
// OCW3 changes it.
constexpr uint8_t kOcw3ReadIrr = 0x0A;
constexpr uint8_t kOcw3ReadIsr = 0x0B;
// The level to end goes in the low three bits: 0x60 | 4 ends IRQ 4 whatever else is in service.
constexpr uint8_t kSpecificEoi = 0x60;

// Handlers are plain functions, so what they see is kept here; each test's
// fixture clears it.
struct Seen {
  std::vector<uint8_t> vectors;
  std::vector<bool> interruptFlagAtEntry;
  // When false, the level stays in service after the handler returns, so a test can look at it and
  // send the EOI itself.
  bool eoi = true;
  bool enableInterrupts = false;
  int raiseDuringHandler = -1;  // an IRQ to raise from inside the handler
};
Seen seen;

// Works through one interrupt in a fixed order: note it, allow nesting, raise the extra IRQ, then
// send the EOI. The extra IRQ therefore always meets a level that is still in service.
void record(uint8_t vector) {
  Machine& m = machine();
  seen.vectors.push_back(vector);
  // Read before sti() below, so it shows the flag as delivery left it.
  seen.interruptFlagAtEntry.push_back(m.interruptFlag());
  if (seen.enableInterrupts) m.sti();
  if (seen.raiseDuringHandler >= 0) {
    int irq = seen.raiseDuringHandler;
    // Cleared before the line goes up, because the service point below may enter this function
    // again and the nested call must not raise the IRQ a second time.
    seen.raiseDuringHandler = -1;
    m.setIrqLine(irq, true);
    m.servicePoint();
  }
  if (!seen.eoi) return;
  // A slave interrupt is in service on both chips, on the master as its cascade input, so it needs
  // an EOI to each.
  if (vector >= kSlaveVectorBase) m.out8(kPicSlaveCommand, kPicEoi);
  m.out8(kPicMasterCommand, kPicEoi);
}

// A vector holds a function that is told nothing about its number, so each vector gets its own
// instance with the number built in.
template <uint8_t V>
void handler() {
  record(V);
}

class PicTest : public ::testing::Test {
 protected:
  PicTest() : m(std::make_unique<ManualClock>(0)) {
    // The record is global and would otherwise carry vectors and switches over from the test
    // before.
    seen = Seen{};
    // record() finds the machine through machine(), so this must be done before any interrupt can
    // be delivered.
    setCurrentMachine(&m);
    m.setVector(kVectorCom2, handler<kVectorCom2>);
    m.setVector(kVectorCom1, handler<kVectorCom1>);
    m.setVector(kMasterVectorBase + kIrqKeyboard, handler<kMasterVectorBase + kIrqKeyboard>);
    m.setVector(kVectorSlave, handler<kVectorSlave>);
    m.setVector(kVectorSpuriousMaster, handler<kVectorSpuriousMaster>);
    m.setVector(kVectorSpuriousSlave, handler<kVectorSpuriousSlave>);
  }
  // This body runs before the member m is destroyed, so the global pointer never outlasts the
  // machine.
  ~PicTest() override { setCurrentMachine(nullptr); }

  // Clears one mask bit and keeps the others: IRQ 11 clears bit 3 of the slave's mask. The port
  // write also delivers what was waiting, so a handler may have run by the time this returns.
  void unmask(int irq) {
    if (irq < 8) {
      m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << irq));
    } else {
      m.out8(kPicSlaveData, m.in8(kPicSlaveData) & ~(1 << (irq - 8)));
    }
  }
  // Leaves a request that is withdrawn before anything acknowledges it. What becomes of it depends
  // on the mask: unmasked it turns spurious, masked it is forgotten.
  void pulse(int irq) {
    m.setIrqLine(irq, true);
    m.setIrqLine(irq, false);
  }
  // Switches the command port to the in-service register for one read and then back to the request
  // register, which tests reading the port directly expect to find there.
  uint8_t readIsr(uint16_t commandPort) {
    m.out8(commandPort, kOcw3ReadIsr);
    uint8_t v = m.in8(commandPort);
    m.out8(commandPort, kOcw3ReadIrr);
    return v;
  }

  Machine m;
};

TEST_F(PicTest, StartsAsTheBiosLeavesIt) {
  EXPECT_EQ(m.in8(kPicMasterData), Pic::kBiosMasterMask);
  EXPECT_EQ(m.in8(kPicSlaveData), Pic::kBiosSlaveMask);
  EXPECT_EQ(m.in8(kPicMasterCommand), 0) << "IRR";
  EXPECT_EQ(readIsr(kPicMasterCommand), 0);
  EXPECT_EQ(m.pic().pendingIrq(), Pic::kNoIrq);
}

TEST_F(PicTest, MaskedRequestWaitsAndFiresOnUnmask) {
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  EXPECT_TRUE(seen.vectors.empty());
  EXPECT_EQ(m.pic().requests(PicUnit::Master), 1 << kIrqCom1) << "latched while masked";

  // No service point follows: the write to the mask port is enough to deliver the latched request.
  unmask(kIrqCom1);
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kVectorCom1});
  EXPECT_EQ(m.pic().requests(PicUnit::Master), 0);
}

TEST_F(PicTest, MaskingAgainStopsDelivery) {
  unmask(kIrqCom1);
  m.out8(kPicMasterData, m.in8(kPicMasterData) | (1 << kIrqCom1));
  pulse(kIrqCom1);
  m.servicePoint();
  EXPECT_TRUE(seen.vectors.empty());
}

TEST_F(PicTest, NothingInsideInterruptGuardDeliveredRightAfter) {
  unmask(kIrqCom1);
  {
    InterruptGuard guard(m);
    m.setIrqLine(kIrqCom1, true);
    // A service point, a port access and idling could each deliver the request if the flag were
    // set; none may do so under the guard.
    m.servicePoint();
    m.in8(kPicMasterData);
    m.idle();
    EXPECT_TRUE(seen.vectors.empty());
  }
  // The guard's end delivers by itself, with no further call on the machine.
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kVectorCom1});
  EXPECT_TRUE(m.interruptFlag());
}

TEST_F(PicTest, GuardInsideCliSectionLeavesFlagClear) {
  unmask(kIrqCom1);
  m.cli();
  { InterruptGuard guard(m); }
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  EXPECT_TRUE(seen.vectors.empty());
  m.sti();
  EXPECT_EQ(seen.vectors.size(), 1u);
}

TEST_F(PicTest, HandlerRunsWithInterruptFlagClearedAndItComesBack) {
  unmask(kIrqCom1);
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  ASSERT_EQ(seen.interruptFlagAtEntry.size(), 1u);
  EXPECT_FALSE(seen.interruptFlagAtEntry[0]);
  EXPECT_TRUE(m.interruptFlag());
}

TEST_F(PicTest, InServiceBlocksTheSameIrqUntilEoi) {
  seen.eoi = false;
  unmask(kIrqCom1);
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  ASSERT_EQ(seen.vectors, std::vector<uint8_t>{kVectorCom1});
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 1 << kIrqCom1);
  EXPECT_EQ(readIsr(kPicMasterCommand), 1 << kIrqCom1);

  // Requests are latched on the rising edge, so the line has to drop first; a line merely held
  // high would ask for nothing new.
  m.setIrqLine(kIrqCom1, false);
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  EXPECT_EQ(seen.vectors.size(), 1u) << "no second delivery before the EOI";
  EXPECT_EQ(m.in8(kPicMasterCommand), 1 << kIrqCom1) << "but the request is latched";

  m.out8(kPicMasterCommand, kPicEoi);
  EXPECT_EQ(seen.vectors.size(), 2u) << "the latched request follows the EOI";
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 1 << kIrqCom1);
  // The second delivery put the level back in service, and with seen.eoi false the handler did not
  // end it.
  m.out8(kPicMasterCommand, kPicEoi);
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 0);
}

TEST_F(PicTest, LowerIrqNumberWinsAndEoiEndsTheHighestInService) {
  unmask(kIrqCom2);
  unmask(kIrqCom1);
  {
    InterruptGuard guard(m);
    // The lower priority is raised first, so the order of the vectors shows priority and not
    // arrival.
    m.setIrqLine(kIrqCom1, true);
    m.setIrqLine(kIrqCom2, true);
  }
  EXPECT_EQ(seen.vectors, (std::vector<uint8_t>{kVectorCom2, kVectorCom1}));
}

TEST_F(PicTest, HigherPriorityNestsWhenHandlerEnablesInterrupts) {
  unmask(kIrqCom2);
  unmask(kIrqCom1);
  unmask(5);
  // Without this the flag stays clear in the handler, and its service point would deliver nothing
  // whatever the priority.
  seen.enableInterrupts = true;
  // IRQ 5 is below IRQ 4: it waits for the EOI. IRQ 3 is above: it nests.
  seen.raiseDuringHandler = 5;
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  // IRQ 5 has no handler: the default one took it after IRQ 4's EOI.
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kVectorCom1});
  EXPECT_EQ(m.pic().requests(PicUnit::Master), 0);
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 0);

  seen.vectors.clear();
  // The line is still high from the first half; dropping it makes the next raise a new edge.
  m.setIrqLine(kIrqCom1, false);
  seen.raiseDuringHandler = kIrqCom2;
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  // Vectors are noted on entry, so the nested IRQ 3 stands second though it finishes first. Its
  // plain EOI ends IRQ 3, the highest level in service, and the outer handler's then ends IRQ 4.
  EXPECT_EQ(seen.vectors, (std::vector<uint8_t>{kVectorCom1, kVectorCom2}));
}

TEST_F(PicTest, SlaveIrqThroughCascade) {
  seen.eoi = false;
  m.setIrqLine(kIrqSlave, true);
  m.servicePoint();
  EXPECT_TRUE(seen.vectors.empty()) << "masked on the slave";
  EXPECT_EQ(m.pic().requests(PicUnit::Slave), 1 << (kIrqSlave - 8));

  // Closing the cascade input first shows the request stopping halfway: past the slave's mask, but
  // waiting on the master.
  m.out8(kPicMasterData, m.in8(kPicMasterData) | (1 << Pic::kCascadeIrq));
  unmask(kIrqSlave);
  EXPECT_TRUE(seen.vectors.empty()) << "cascade input masked on the master";
  EXPECT_EQ(m.pic().requests(PicUnit::Master), 1 << Pic::kCascadeIrq);

  unmask(Pic::kCascadeIrq);
  ASSERT_EQ(seen.vectors, std::vector<uint8_t>{kVectorSlave});
  EXPECT_EQ(readIsr(kPicMasterCommand), 1 << Pic::kCascadeIrq);
  EXPECT_EQ(readIsr(kPicSlaveCommand), 1 << (kIrqSlave - 8));

  m.out8(kPicSlaveCommand, kPicEoi);
  m.out8(kPicMasterCommand, kPicEoi);
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 0);
  EXPECT_EQ(m.pic().inService(PicUnit::Slave), 0);
}

TEST_F(PicTest, EverySlaveIrqReachesItsVector) {
  m.out8(kPicSlaveData, 0);
  std::vector<uint8_t> expected;
  for (int irq = 8; irq < Pic::kIrqCount; ++irq) {
    uint8_t vector = static_cast<uint8_t>(kSlaveVectorBase + irq - 8);
    int acked = Pic::kNoIrq;
    uint8_t got = 0;
    {
      // With interrupts held off the test plays the processor itself, acknowledging the pair
      // directly and sending both EOIs.
      InterruptGuard guard(m);
      m.setIrqLine(irq, true);
      acked = m.pic().acknowledge(got);
      // Without an EOI each round, IRQ 8 would stay in service and block IRQ 9 to 15, which rank
      // below it on the slave.
      m.out8(kPicSlaveCommand, kPicEoi);
      m.out8(kPicMasterCommand, kPicEoi);
      m.setIrqLine(irq, false);
    }
    EXPECT_EQ(acked, irq);
    EXPECT_EQ(got, vector);
  }
  EXPECT_EQ(m.pic().inService(PicUnit::Slave), 0);
}

// The master's input 2 is taken by the cascade, so the bus line of that number is wired to the
// slave's input 1.
TEST_F(PicTest, BusIrq2ArrivesAsIrq9) {
  m.out8(kPicSlaveData, 0);
  m.setVector(kSlaveVectorBase + 1, handler<kSlaveVectorBase + 1>);
  m.setIrqLine(2, true);
  m.servicePoint();
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kSlaveVectorBase + 1});
}

TEST_F(PicTest, SpecificEoiEndsTheNamedLevel) {
  seen.eoi = false;
  unmask(kIrqCom1);
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  // IRQ 3 is not in service, so nothing ends. A plain EOI here would have ended IRQ 4.
  m.out8(kPicMasterCommand, kSpecificEoi | kIrqCom2);
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 1 << kIrqCom1);
  m.out8(kPicMasterCommand, kSpecificEoi | kIrqCom1);
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 0);
}

TEST_F(PicTest, RequestGoneBeforeAcknowledgeIsSpuriousIrq7) {
  unmask(kIrqCom1);
  {
    InterruptGuard guard(m);
    // The request is unmasked, so the processor is already being asked when the line drops; the
    // acknowledge then finds nothing and gets vector 7 of the master.
    pulse(kIrqCom1);
  }
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kVectorSpuriousMaster});
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 0);
}

TEST_F(PicTest, SlaveRequestGoneBeforeAcknowledgeIsSpuriousIrq15) {
  seen.eoi = false;
  // Only the slave's bit needs clearing, as the starting mask leaves the cascade input open.
  unmask(kIrqSlave);
  {
    InterruptGuard guard(m);
    pulse(kIrqSlave);
  }
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kVectorSpuriousSlave});
  EXPECT_EQ(m.pic().inService(PicUnit::Slave), 0);
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 1 << Pic::kCascadeIrq)
      << "the master did see a real request on its cascade input";
}

TEST_F(PicTest, DefaultHandlerDoesNotEndAnotherLevelOnSpurious) {
  seen.eoi = false;
  unmask(kIrqCom2);
  // The keyboard's IRQ 1 outranks IRQ 3, so its request gets through while IRQ 3 is in service;
  // IRQ 4 would be held back.
  unmask(kIrqKeyboard);
  m.setIrqLine(kIrqCom2, true);
  m.servicePoint();
  ASSERT_EQ(m.pic().inService(PicUnit::Master), 1 << kIrqCom2);
  // Removing the handler leaves the vector to the default one.
  m.setVector(kVectorSpuriousMaster, nullptr);
  {
    InterruptGuard guard(m);
    pulse(kIrqKeyboard);
  }
  // A plain EOI for the spurious interrupt would have ended IRQ 3, the only level in service.
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 1 << kIrqCom2);
}

TEST_F(PicTest, RequestWithdrawnWhileMaskedIsForgotten) {
  pulse(kIrqCom1);
  unmask(kIrqCom1);
  EXPECT_TRUE(seen.vectors.empty());
}

TEST_F(PicTest, InitialisationSequenceSetsVectorBaseAndClearsMask) {
  constexpr uint8_t kIcw1Cascade = 0x11;  // edge, cascade, ICW4 follows
  constexpr uint8_t kNewBase = 0x50;
  constexpr uint8_t kIcw3MasterSlaveOn2 = 0x04;
  constexpr uint8_t kIcw4Pc = 0x01;
  // ICW1 makes the chip take the next data port writes as ICW2, ICW3 and ICW4 in that order, so
  // these four writes cannot be rearranged.
  m.out8(kPicMasterCommand, kIcw1Cascade);
  m.out8(kPicMasterData, kNewBase);
  m.out8(kPicMasterData, kIcw3MasterSlaveOn2);
  m.out8(kPicMasterData, kIcw4Pc);
  EXPECT_EQ(m.in8(kPicMasterData), 0) << "ICW1 clears the mask";

  // Input 1 now comes at 0x50 + 1 = 0x51, and needs no unmasking since ICW1 cleared the mask.
  m.setVector(kNewBase + kIrqKeyboard, handler<kNewBase + kIrqKeyboard>);
  m.setIrqLine(kIrqKeyboard, true);
  m.servicePoint();
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kNewBase + kIrqKeyboard});
  m.out8(kPicMasterData, 0xFF);
  EXPECT_EQ(m.in8(kPicMasterData), 0xFF) << "after ICW4 the data port is the mask again";
}

TEST_F(PicTest, AutoEoiLeavesNothingInService) {
  constexpr uint8_t kIcw1Single = 0x13;  // single, ICW4 follows: no ICW3
  constexpr uint8_t kIcw4AutoEoi = 0x03;
  seen.eoi = false;
  m.out8(kPicMasterCommand, kIcw1Single);
  // With a single chip there is no ICW3, so the write after the vector base is already taken as
  // ICW4.
  m.out8(kPicMasterData, kMasterVectorBase);
  m.out8(kPicMasterData, kIcw4AutoEoi);
  m.setIrqLine(kIrqCom1, true);
  m.servicePoint();
  EXPECT_EQ(seen.vectors, std::vector<uint8_t>{kVectorCom1});
  // The handler sent no EOI, so only the automatic one can have cleared the level.
  EXPECT_EQ(m.pic().inService(PicUnit::Master), 0);
}

}  // namespace
}  // namespace lx::pc
