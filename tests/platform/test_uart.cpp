// The UART chip models register by register, for every chip type, through
// the machine's port bus, with an in-memory link as the far side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"
#include "platform/serial/pic.h"
#include "platform/serial/uart.h"
#include "platform/serial/uart_regs.h"

namespace lx::pc {
namespace {

using namespace uart;

// The chip's base port. The rd and wr helpers add a register offset to it, while transmitRun takes
// it bare: a run addressed to kBase + kLsr is expected to send nothing.
constexpr uint16_t kBase = 0x3F8;
constexpr int kIrq = 4;
// Follows kIrq, because the tests that hook this vector also clear bit kIrq in the controller's
// mask. With kIrq at 4 that is bit 10h; changing only one of the two would leave the handler
// uncalled.
constexpr uint8_t kVector = kMasterVectorBase + kIrq;
constexpr uint8_t kIerAll = kIerRxData | kIerThre | kIerLineStatus | kIerModemStatus;
// Tests compare the whole LSR with this value, so each such check also asserts that no data, error
// or FIFO error bit is set.
constexpr uint8_t kLsrIdle = kLsrThre | kLsrTemt;            // 60h
constexpr uint8_t kMsrLinkUp = kMsrDcd | kMsrDsr | kMsrCts;  // B0h
constexpr uint8_t kFcrTest = kFcrEnable | kFcrTrigger14;     // C1h

// Supplies the suffix of each parameterized test's name, which GoogleTest requires to be unique
// and made of letters, digits and underscores. The "?" is not a legal suffix, so a new chip type
// needs its own case here.
std::string typeName(UartType t) {
  switch (t) {
    case UartType::Uart8250B:
      return "Uart8250B";
    case UartType::Uart16450:
      return "Uart16450";
    case UartType::Uart16550:
      return "Uart16550";
    case UartType::Uart16550A:
      return "Uart16550A";
  }
  return "?";
}

RxItem byteItem(uint8_t b) {
  return {RxItem::Kind::Byte, b};
}

// One chip wired to a machine and an in-memory link. It is the base of the fixtures, and also a
// plain object for tests that compare two chips or need a fresh one per case. The clock is manual
// and no test here moves it directly, so chips advance through register accesses and service
// points rather than real time.
class UartChip {
 public:
  explicit UartChip(UartType type) : m(std::make_unique<ManualClock>(0)) { build(type); }

  void build(UartType type) {
    // The old chip must go first. Without this, make_unique would construct the new chip while the
    // old one still held the same ports and link, and the old destructor would run after the new
    // constructor.
    chip.reset();
    chip = std::make_unique<Uart>(m, type, kBase, kIrq, link);
  }
  uint8_t rd(uint16_t offset) { return m.in8(kBase + offset); }
  void wr(uint16_t offset, uint8_t value) { m.out8(kBase + offset, value); }
  // Drops the FIFO bits so that one expected value fits all four chip types. The read is not
  // neutral: when it shows THRE it also acknowledges it, so two calls in a row can give different
  // answers.
  uint8_t iirId() { return rd(kIir) & (kIirIdMask | kIirNoInterrupt); }
  // Takes only what the chip already holds, because reading RBR does not pull more from the link;
  // that needs a service point. Each pass also reads LSR, which clears the error bits, so check
  // errors before calling this.
  std::string readAll() {
    std::string got;
    while (rd(kLsr) & kLsrDataReady) got.push_back(static_cast<char>(rd(kRbr)));
    return got;
  }
  // The argument may carry other FCR bits besides the trigger, as TriggerLevels does with
  // kFcrClearRx.
  void fifoOn(uint8_t trigger) { wr(kFcr, kFcrEnable | trigger); }

  // Declared before link and chip on purpose: members are destroyed in reverse order, so the chip
  // goes while the machine and link it refers to still exist.
  Machine m;
  MemoryLink link;
  std::unique_ptr<Uart> chip;
};

// GoogleTest sets the parameter before it constructs the fixture, so GetParam() can already be
// used in the constructor to build the right chip.
class UartEveryType : public ::testing::TestWithParam<UartType>, public UartChip {
 protected:
  UartEveryType() : UartChip(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Chips, UartEveryType,
                         ::testing::Values(UartType::Uart8250B, UartType::Uart16450,
                                           UartType::Uart16550, UartType::Uart16550A),
                         [](const auto& info) { return typeName(info.param); });

// ---- reset values and register shapes ---------------------------------------

TEST_P(UartEveryType, ResetValues) {
  EXPECT_EQ(rd(kIer), 0x00);
  EXPECT_EQ(rd(kIir), kIirNoInterrupt);
  EXPECT_EQ(rd(kLcr), 0x00);
  EXPECT_EQ(rd(kMcr), 0x00);
  EXPECT_EQ(rd(kLsr), kLsrIdle);
  EXPECT_EQ(rd(kMsr), kMsrLinkUp);
  EXPECT_FALSE(chip->irqLine());
}

TEST_P(UartEveryType, MsrAtResetIsTheLinkWithoutDeltas) {
  // The fields are dcd, dsr, cts, ri, so this is DSR and RI up, the other two down. The chip has
  // to be rebuilt afterwards: the fixture's chip started with the link's earlier lines and would
  // report the difference as deltas.
  link.lines = ModemLines{false, true, false, true};
  build(GetParam());
  EXPECT_EQ(rd(kMsr), kMsrDsr | kMsrRi);
}

TEST_P(UartEveryType, UnusedUpperBitsReadZero) {
  wr(kIer, 0xFF);
  EXPECT_EQ(rd(kIer), kIerMask);
  wr(kMcr, 0xFF);
  EXPECT_EQ(rd(kMcr), kMcrMask);
  // Bits 4 and 5, which lie between the identification bits and the FIFO bits, so the check does
  // not depend on the FIFO state.
  constexpr uint8_t kIirUnusedBits = 0x30;
  EXPECT_EQ(rd(kIir) & kIirUnusedBits, 0);
}

TEST_P(UartEveryType, StatusRegistersAreReadOnly) {
  // Zeros and then ones are written, since a single value could miss a register that stores only
  // in the other direction.
  wr(kLsr, 0x00);
  wr(kMsr, 0x00);
  EXPECT_EQ(rd(kLsr), kLsrIdle);
  EXPECT_EQ(rd(kMsr), kMsrLinkUp);
  wr(kLsr, 0xFF);
  EXPECT_EQ(rd(kLsr), kLsrIdle);
}

TEST_P(UartEveryType, ScratchRegisterAbsentOnlyOn8250B) {
  // Two different values are needed: a chip without the register answers kAbsentRegister both
  // times, while a real scratch register follows each write.
  wr(kScr, 0xF0);
  uint8_t first = rd(kScr);
  wr(kScr, 0x5A);
  uint8_t second = rd(kScr);
  if (GetParam() == UartType::Uart8250B) {
    EXPECT_EQ(first, kAbsentRegister);
    EXPECT_EQ(second, kAbsentRegister);
  } else {
    EXPECT_EQ(first, 0xF0);
    EXPECT_EQ(second, 0x5A);
  }
}

TEST_P(UartEveryType, FifoIdentificationAfterC1) {
  struct Expect {
    UartType type;
    uint8_t iirAfterC1;
  };
  constexpr Expect kTable[] = {
      {UartType::Uart8250B, kIirNoInterrupt},
      {UartType::Uart16450, kIirNoInterrupt},
      {UartType::Uart16550, kIirFifoBroken | kIirNoInterrupt},
      {UartType::Uart16550A, kIirFifoEnabled | kIirNoInterrupt},
  };
  for (const Expect& e : kTable) {
    // Only the row of the type under test runs. The 16550 and the 16550A both react to the enable
    // bit but show different FIFO bits, which is how a program tells them apart.
    if (e.type != GetParam()) continue;
    wr(kFcr, kFcrTest);
    EXPECT_EQ(rd(kIir), e.iirAfterC1);
    // Turns the FIFO off from a state with the lowest trigger, so the last check shows that
    // clearing the enable bit alone removes the identification bits.
    wr(kFcr, kFcrEnable);
    wr(kFcr, 0x00);
    EXPECT_EQ(rd(kIir), kIirNoInterrupt) << "FIFO off again";
  }
}

TEST_P(UartEveryType, DivisorLatchRoundTrip) {
  // IER shares offset 1 with the high divisor byte, and THR shares offset 0 with the low one. IER
  // gets a known value first so that a divisor write leaking into it would show once DLAB is
  // clear.
  wr(kIer, kIerRxData);
  wr(kLcr, kLcrDlab | kLcrWord8);
  wr(kDll, 0x0C);
  wr(kDlm, 0x01);
  EXPECT_EQ(rd(kDll), 0x0C);
  EXPECT_EQ(rd(kDlm), 0x01);
  wr(kLcr, kLcrWord8);
  EXPECT_EQ(rd(kIer), kIerRxData) << "offset 1 is IER again";
  EXPECT_EQ(rd(kLsr), kLsrIdle) << "the divisor write sent nothing";
  EXPECT_TRUE(link.fromChip.empty());
  wr(kLcr, kLcrDlab);
  EXPECT_EQ(rd(kDll), 0x0C) << "the latch kept its value";
  EXPECT_EQ(rd(kDlm), 0x01);
  // The divisor 010Ch is 268, and 115200 / 268 gives 429 with the fraction dropped. DLAB is set
  // again here, so this is the rate passed on when it was last cleared.
  EXPECT_EQ(link.settings.baud, kBaudClock / 0x010C);
}

TEST_P(UartEveryType, LineSettingsReachTheLinkWhenDlabClears) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    LineSettings expected;
  };
  // Stick parity turns odd into mark and even into space, hence 'M' without the even bit and 'S'
  // with it. Divisor 1047 does not divide evenly: 115200 / 1047 is 110 after truncation. Divisor 0
  // must come out as rate 0 and not as a division by zero.
  const Case kCases[] = {
      {12, kLcrWord8, {9600, 8, 'N', 1}},
      {1, kLcrWord7 | kLcrParityEnable | kLcrEvenParity | kLcrTwoStopBits, {115200, 7, 'E', 2}},
      {1047, kLcrWord5 | kLcrParityEnable, {110, 5, 'O', 1}},
      {96, kLcrWord6 | kLcrParityEnable | kLcrStickParity, {1200, 6, 'M', 1}},
      {3, kLcrWord8 | kLcrParityEnable | kLcrEvenParity | kLcrStickParity, {38400, 8, 'S', 1}},
      {0, kLcrWord8, {0, 8, 'N', 1}},
  };
  for (const Case& c : kCases) {
    wr(kLcr, kLcrDlab);
    // The cast keeps the low byte and the shift below supplies the high one: 1047 is 0417h, so DLL
    // gets 17h and DLM gets 04h. The link is checked only after the LCR write that clears DLAB.
    wr(kDll, static_cast<uint8_t>(c.divisor));
    wr(kDlm, static_cast<uint8_t>(c.divisor >> 8));
    wr(kLcr, c.lcr);
    EXPECT_EQ(link.settings.baud, c.expected.baud) << c.divisor;
    EXPECT_EQ(link.settings.dataBits, c.expected.dataBits) << int(c.lcr);
    EXPECT_EQ(link.settings.parity, c.expected.parity) << int(c.lcr);
    EXPECT_EQ(link.settings.stopBits, c.expected.stopBits) << int(c.lcr);
  }
}

// ---- interrupt identification -------------------------------------------------

TEST_P(UartEveryType, IdentificationInPriorityOrder) {
  // Makes all four causes pending at once: the injected item brings a line error and a byte,
  // enabling THRE over an empty transmitter raises it, and the carrier drop changes MSR. Each
  // cause is then removed by its own action, which uncovers the next: an LSR read, an RBR read,
  // the IIR read itself and an MSR read.
  wr(kIer, kIerAll);
  chip->inject({RxItem::Kind::FramingError, 'x'});
  link.lines.dcd = false;
  m.servicePoint();  // the carrier drop reaches MSR

  EXPECT_EQ(iirId(), kIirLineStatus);
  rd(kLsr);
  EXPECT_EQ(iirId(), kIirRxData);
  EXPECT_EQ(rd(kRbr), 'x');
  EXPECT_EQ(iirId(), kIirThre) << "reading it clears THRE";
  EXPECT_EQ(iirId(), kIirModemStatus);
  rd(kMsr);
  EXPECT_EQ(iirId(), kIirNoInterrupt);
}

// An IIR read acknowledges THRE only when THRE is what it reports. If the reads that show received
// data cleared it too, an interrupt-driven sender would lose its cue and stall.
TEST_P(UartEveryType, ThreBehindAHigherConditionIsNotAcknowledged) {
  wr(kIer, kIerRxData | kIerThre);
  chip->inject(byteItem('a'));
  EXPECT_EQ(iirId(), kIirRxData);
  EXPECT_EQ(iirId(), kIirRxData);
  rd(kRbr);
  EXPECT_EQ(iirId(), kIirThre) << "still pending after the IIR reads that showed data";
  EXPECT_EQ(iirId(), kIirNoInterrupt);
}

TEST_P(UartEveryType, ThreClearsOnThrWriteAndBackPressureHoldsIt) {
  // With the link refusing bytes, each stage of the transmitter can be seen: 'a' passes to the
  // shift register and leaves LSR at THRE alone, then 'b' stays in the holding register and LSR
  // reads 00h.
  link.txCapacity = 0;
  wr(kIer, kIerThre);
  ASSERT_EQ(iirId(), kIirThre);
  wr(kIer, kIerThre);  // consumed by the read; a fresh write must not matter
  wr(kThr, 'a');
  EXPECT_EQ(rd(kLsr), kLsrThre) << "'a' waits in the shift register: THRE but not TEMT";
  EXPECT_EQ(iirId(), kIirThre) << "the holding register emptied into the shift register";
  wr(kThr, 'b');
  EXPECT_EQ(rd(kLsr), 0x00) << "the link takes nothing: THRE stays clear";
  EXPECT_EQ(iirId(), kIirNoInterrupt) << "a THR write clears THRE";
  m.servicePoint();
  EXPECT_EQ(rd(kLsr), 0x00);

  link.txCapacity = 10;
  // One service point must drain both stages: 'a' leaves the shift register, 'b' moves up and
  // leaves as well, and THRE becomes pending again.
  m.servicePoint();
  EXPECT_EQ(link.fromChip, "ab");
  EXPECT_EQ(rd(kLsr), kLsrIdle);
  EXPECT_EQ(iirId(), kIirThre);
}

TEST_P(UartEveryType, TransmitGoesToTheLinkDuringTheWrite) {
  // No service point runs between the writes, so each byte has to reach the link inside its own
  // out8 call for the next THRE check to pass.
  for (char c : std::string("hello")) {
    ASSERT_TRUE(rd(kLsr) & kLsrThre);
    wr(kThr, static_cast<uint8_t>(c));
  }
  EXPECT_EQ(link.fromChip, "hello");
  EXPECT_EQ(rd(kLsr), kLsrIdle);
}

TEST_P(UartEveryType, EnablingThreWhileEmptyRaisesIt) {
  wr(kIer, kIerThre);
  EXPECT_EQ(iirId(), kIirThre);
  EXPECT_EQ(iirId(), kIirNoInterrupt);
  // The THRE bit stays set across this write and only another bit joins it. A new THRE needs the
  // bit to go from 0 to 1, as the two writes after the next check do.
  wr(kIer, kIerThre | kIerRxData);
  EXPECT_EQ(iirId(), kIirNoInterrupt) << "already enabled: no new THRE";
  wr(kIer, 0);
  wr(kIer, kIerThre);
  EXPECT_EQ(iirId(), kIirThre);

  link.txCapacity = 0;
  // Two bytes are needed to fill the transmitter: the first moves on to the shift register and
  // leaves the holding register empty, the second stays in it.
  wr(kThr, 'a');
  wr(kThr, 'b');
  wr(kIer, 0);
  wr(kIer, kIerThre);
  EXPECT_EQ(iirId(), kIirNoInterrupt) << "not while the holding register is full";
}

// ---- line status ----------------------------------------------------------------

TEST_P(UartEveryType, LineErrorsComeWithTheirByteAndClearOnLsrRead) {
  struct Case {
    RxItem item;
    uint8_t byte;
    uint8_t errors;
  };
  // A break is received as a zero byte with the framing error bit set beside the break bit, so its
  // row expects both.
  const Case kCases[] = {
      {{RxItem::Kind::Break, 0}, 0x00, kLsrBreak | kLsrFramingError},
      {{RxItem::Kind::FramingError, 'f'}, 'f', kLsrFramingError},
      {{RxItem::Kind::ParityError, 'p'}, 'p', kLsrParityError},
      {byteItem('b'), 'b', 0},
  };
  for (const Case& c : kCases) {
    // Queued directly because the item carries an error kind, which a plain string given to send()
    // has no place for.
    link.toChip.push_back(c.item);
    m.servicePoint();
    EXPECT_EQ(rd(kLsr), kLsrIdle | kLsrDataReady | c.errors) << int(c.byte);
    EXPECT_EQ(rd(kLsr), kLsrIdle | kLsrDataReady) << "cleared by the read";
    EXPECT_EQ(rd(kRbr), c.byte);
    EXPECT_EQ(rd(kLsr), kLsrIdle);
  }
}

TEST_P(UartEveryType, OverrunOnlyWhenInjectedIntoAFullBuffer) {
  link.send("xyz");
  // After these points the chip holds 'x' and the link still has "yz", since a full receiver pulls
  // nothing. Only inject(), which skips the check for room, can then cause an overrun, and '!'
  // takes the place of 'x'.
  for (int i = 0; i < 5; ++i) m.servicePoint();
  EXPECT_EQ(rd(kLsr) & kLsrOverrun, 0) << "the link is never pulled past the buffer";
  chip->inject(byteItem('!'));
  wr(kIer, kIerLineStatus);
  EXPECT_EQ(iirId(), kIirLineStatus);
  EXPECT_EQ(rd(kLsr), kLsrIdle | kLsrDataReady | kLsrOverrun);
  EXPECT_EQ(iirId(), kIirNoInterrupt);
  EXPECT_EQ(rd(kRbr), '!') << "the holding register was overwritten";
  std::string rest;
  // The receiver holds one byte here, so every byte left in the link takes a service point and a
  // read. Ten rounds are more than the two bytes need and would also expose an extra one.
  for (int i = 0; i < 10; ++i) {
    m.servicePoint();
    rest += readAll();
  }
  EXPECT_EQ(rest, "yz");
}

TEST_P(UartEveryType, ReceivePullsOnlyAsRoomAllowsAndNeverDrops) {
  std::string sent;
  for (int i = 0; i < 256; ++i) sent.push_back(static_cast<char>(i));
  link.send(sent);
  std::string got;
  // The FIFO is off, so a round yields one byte and the 256 values take about 256 rounds; the
  // limit of 1000 only ends a failing run. The second service point, with no read before it, must
  // neither overwrite the waiting byte nor drop one.
  for (int round = 0; round < 1000 && got.size() < sent.size(); ++round) {
    m.servicePoint();
    m.servicePoint();
    got += readAll();
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(rd(kLsr), kLsrIdle);
}

TEST_P(UartEveryType, DataReadyClearsOnlyWhenTheBufferIsEmpty) {
  fifoOn(kFcrTrigger1);  // ignored by chips without a FIFO
  link.send("abc");
  m.servicePoint();
  std::string got;
  while (rd(kLsr) & kLsrDataReady) {
    got.push_back(static_cast<char>(rd(kRbr)));
    // Refills the receiver between reads. A chip holding one byte gets "abc" in three steps, a
    // 16550A in one, and the loop must collect the same text either way.
    m.servicePoint();
  }
  EXPECT_EQ(got, "abc");
  EXPECT_TRUE(link.toChip.empty());
}

// ---- modem status ---------------------------------------------------------------

TEST_P(UartEveryType, MsrDeltaBitsSetOnChangeAndClearOnRead) {
  struct Case {
    bool ModemLines::*line;
    uint8_t bit;
    uint8_t delta;
  };
  // RI has no row because only its falling edge sets a delta bit; the next test covers it.
  const Case kCases[] = {
      {&ModemLines::cts, kMsrCts, kMsrDeltaCts},
      {&ModemLines::dsr, kMsrDsr, kMsrDeltaDsr},
      {&ModemLines::dcd, kMsrDcd, kMsrDeltaDcd},
  };
  for (const Case& c : kCases) {
    link.lines.*c.line = false;
    m.servicePoint();
    // For CTS, B0h loses 10h and gains delta bit 01h, so the first read gives A1h. The read clears
    // the delta, so the second gives A0h.
    EXPECT_EQ(rd(kMsr), (kMsrLinkUp & ~c.bit) | c.delta);
    EXPECT_EQ(rd(kMsr), kMsrLinkUp & ~c.bit);
    // No service point follows this change: the MSR read itself has to sample the link's lines and
    // work out the delta.
    link.lines.*c.line = true;
    EXPECT_EQ(rd(kMsr), kMsrLinkUp | c.delta) << "a read sees the line as it is now";
    EXPECT_EQ(rd(kMsr), kMsrLinkUp);
  }
}

TEST_P(UartEveryType, TrailingEdgeOfRingIndicator) {
  link.lines.ri = true;
  EXPECT_EQ(rd(kMsr), kMsrLinkUp | kMsrRi) << "RI rising sets no delta";
  link.lines.ri = false;
  EXPECT_EQ(rd(kMsr), kMsrLinkUp | kMsrTrailingRi);
  EXPECT_EQ(rd(kMsr), kMsrLinkUp);
}

TEST_P(UartEveryType, CarrierDropRaisesTheModemStatusInterrupt) {
  // OUT2 gates the chip's interrupt output, so without it the line would stay low whatever IER
  // enables.
  wr(kMcr, kMcrOut2);
  wr(kIer, kIerModemStatus);
  EXPECT_FALSE(chip->irqLine());
  link.lines.dcd = false;
  m.servicePoint();
  EXPECT_TRUE(chip->irqLine());
  EXPECT_EQ(iirId(), kIirModemStatus);
  EXPECT_EQ(rd(kMsr) & (kMsrDcd | kMsrDeltaDcd), kMsrDeltaDcd);
  EXPECT_FALSE(chip->irqLine());
}

TEST_P(UartEveryType, ModemControlReachesTheLinkOnChange) {
  wr(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(link.dtr);
  EXPECT_TRUE(link.rts);
  wr(kMcr, kMcrDtr | kMcrOut2);
  EXPECT_TRUE(link.dtr);
  EXPECT_FALSE(link.rts);
  // Dropping RTS alone is not a hang-up; the count goes up when DTR falls, as the write of 0 below
  // does.
  EXPECT_EQ(link.hangUps, 0);
  wr(kMcr, 0);
  EXPECT_FALSE(link.dtr);
  EXPECT_EQ(link.hangUps, 1);
}

// ---- the IRQ line ------------------------------------------------------------------

TEST_P(UartEveryType, IrqLineIsPendingAndEnabledGatedByOut2) {
  // The interrupt line needs three things at once: a pending condition, its IER bit and OUT2. They
  // are added one at a time and the line may rise only with the last; reading the byte then
  // removes the condition.
  chip->inject(byteItem('a'));
  EXPECT_FALSE(chip->irqLine()) << "not enabled";
  wr(kIer, kIerRxData);
  EXPECT_FALSE(chip->irqLine()) << "OUT2 low";
  wr(kMcr, kMcrOut2);
  EXPECT_TRUE(chip->irqLine());
  wr(kMcr, kMcrOut2 | kMcrOut1 | kMcrDtr);
  EXPECT_TRUE(chip->irqLine());
  rd(kRbr);
  EXPECT_FALSE(chip->irqLine());
}

// A handler that only counts and acknowledges the controller, leaving the
// chip's condition pending.
int deliveries = 0;
// Handlers take no arguments, so this one finds the machine through machine(); a test must call
// setCurrentMachine first. Without the end-of-interrupt command the controller would hold back
// further requests on this level and the counts would stop at one.
void countingHandler() {
  ++deliveries;
  machine().out8(kPicMasterCommand, kPicEoi);
}

TEST_P(UartEveryType, IerZeroAndBackMakesAFreshEdge) {
  setCurrentMachine(&m);
  deliveries = 0;
  m.setVector(kVector, countingHandler);
  // Unmasks IRQ 4 by clearing its bit and leaves the other mask bits as they were.
  m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << kIrq));
  wr(kMcr, kMcrOut2);
  wr(kIer, kIerRxData);
  chip->inject(byteItem('a'));
  m.servicePoint();
  EXPECT_EQ(deliveries, 1);
  m.servicePoint();
  EXPECT_EQ(deliveries, 1) << "the line stays high: no new edge";
  wr(kIer, 0);
  // The controller reacts to a rising edge. Writing 0 drops the line and this write raises it
  // again with the same byte still waiting; the delivery happens within the write, with no service
  // point in between.
  wr(kIer, kIerRxData);
  EXPECT_EQ(deliveries, 2);
  // The machine belongs to the fixture and dies with it, so the global pointer must not outlive
  // the test.
  setCurrentMachine(nullptr);
}

TEST_P(UartEveryType, EveryThrWriteMakesAFreshThreEdge) {
  setCurrentMachine(&m);
  deliveries = 0;
  m.setVector(kVector, countingHandler);
  m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << kIrq));
  wr(kMcr, kMcrOut2);
  wr(kIer, kIerThre);
  // Enabling THRE over an empty transmitter delivers the first interrupt at once; the three writes
  // below add one each, which makes four.
  EXPECT_EQ(deliveries, 1);
  // The handler leaves THRE pending; each write drops it and the empty
  // holding register raises it again.
  for (int i = 0; i < 3; ++i) wr(kThr, 'x');
  EXPECT_EQ(deliveries, 4);
  EXPECT_EQ(link.fromChip, "xxx");
  setCurrentMachine(nullptr);
}

// ---- loopback ------------------------------------------------------------------------

TEST_P(UartEveryType, LoopbackMapsOutputsToInputsWithDeltas) {
  struct Case {
    uint8_t mcrBit;
    uint8_t msrBit;
    uint8_t deltaOnRise;
    uint8_t deltaOnFall;
  };
  // OUT1 drives RI, and RI reports only its falling edge, so its row has no delta on the rise and
  // kMsrTrailingRi on the fall. The other three lines set the same delta bit both ways.
  const Case kCases[] = {
      {kMcrDtr, kMsrDsr, kMsrDeltaDsr, kMsrDeltaDsr},
      {kMcrRts, kMsrCts, kMsrDeltaCts, kMsrDeltaCts},
      {kMcrOut1, kMsrRi, 0, kMsrTrailingRi},
      {kMcrOut2, kMsrDcd, kMsrDeltaDcd, kMsrDeltaDcd},
  };
  wr(kMcr, kMcrLoopback);
  // This read throws away the deltas left when loopback cut off the link's active lines, so that
  // the next one can expect exactly 00h.
  rd(kMsr);
  EXPECT_EQ(rd(kMsr), 0x00) << "the link's lines are cut off";
  for (const Case& c : kCases) {
    wr(kMcr, kMcrLoopback | c.mcrBit);
    EXPECT_EQ(rd(kMsr), c.msrBit | c.deltaOnRise) << int(c.mcrBit);
    wr(kMcr, kMcrLoopback);
    EXPECT_EQ(rd(kMsr), c.deltaOnFall) << int(c.mcrBit);
  }
  wr(kMcr, 0);
  // Masked to the line bits because the return of the link's lines also sets deltas, which are not
  // the point here.
  EXPECT_EQ(rd(kMsr) & kMsrLineMask, kMsrLinkUp);
}

TEST_P(UartEveryType, LoopbackEchoesDataAndLeavesTheLinkAlone) {
  wr(kMcr, kMcrDtr | kMcrRts);
  link.send("peer");
  // Clears DTR and RTS in MCR while loopback is on. The link must keep the levels set before, or a
  // program testing its chip would drop the call.
  wr(kMcr, kMcrLoopback | kMcrOut2);
  wr(kIer, kIerRxData);
  wr(kThr, 'x');
  m.servicePoint();
  EXPECT_EQ(rd(kLsr), kLsrIdle | kLsrDataReady);
  EXPECT_FALSE(chip->irqLine()) << "OUT2's pin is inactive in loopback: no IRQ leaves the card";
  EXPECT_EQ(rd(kRbr), 'x');
  EXPECT_TRUE(link.fromChip.empty());
  EXPECT_EQ(link.toChip.size(), 4u) << "the receiver does not listen to the line";
  EXPECT_TRUE(link.dtr) << "a loopback test does not hang up the caller";
  EXPECT_EQ(link.hangUps, 0);
  // Loopback ends with DTR clear in the same write, so the link now sees DTR fall, which it was
  // spared while loopback was on.
  wr(kMcr, kMcrRts);
  EXPECT_FALSE(link.dtr) << "leaving loopback hands the link the lines in force";
}

// ---- FIFOs (16550A) ---------------------------------------------------------------

class Uart16550AFifo : public ::testing::Test, public UartChip {
 protected:
  Uart16550AFifo() : UartChip(UartType::Uart16550A) {}
  // Puts bytes straight into the receiver without a service point, so no time-out is counted
  // meanwhile. Each call starts again at 'a'; sixteen bytes run from 'a' to 'p'.
  void injectBytes(int n) {
    for (int i = 0; i < n; ++i) chip->inject(byteItem(static_cast<uint8_t>('a' + i)));
  }
};

TEST_F(Uart16550AFifo, TriggerLevels) {
  struct Case {
    uint8_t fcr;
    int level;
  };
  constexpr Case kCases[] = {
      {kFcrTrigger1, 1}, {kFcrTrigger4, 4}, {kFcrTrigger8, 8}, {kFcrTrigger14, 14}};
  wr(kIer, kIerRxData);
  for (const Case& c : kCases) {
    // Clearing the receiver removes the bytes of the previous round, which would otherwise count
    // towards the new trigger. For trigger 1 the next call injects nothing, so the first check
    // sees an empty FIFO.
    fifoOn(c.fcr | kFcrClearRx);
    injectBytes(c.level - 1);
    EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirNoInterrupt) << c.level;
    injectBytes(1);
    EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirRxData) << c.level;
  }
}

TEST_F(Uart16550AFifo, HoldsSixteenAndOverrunKeepsTheContents) {
  fifoOn(kFcrTrigger14);
  injectBytes(kFifoSize);
  EXPECT_EQ(rd(kLsr) & kLsrOverrun, 0);
  // The seventeenth byte is the one lost. This differs from a chip holding one byte, where the
  // newcomer replaces the byte that was waiting.
  chip->inject(byteItem('!'));
  EXPECT_TRUE(rd(kLsr) & kLsrOverrun);
  EXPECT_EQ(readAll(), "abcdefghijklmnop");
}

TEST_F(Uart16550AFifo, PullsAtMostSixteenFromTheLink) {
  fifoOn(kFcrTrigger14);
  link.send(std::string(20, 'z'));
  m.servicePoint();
  // One service point fills the FIFO and stops: 20 - 16 leaves 4 in the link.
  EXPECT_EQ(link.toChip.size(), 4u);
  EXPECT_EQ(readAll(), std::string(16, 'z'));
}

TEST_F(Uart16550AFifo, CharacterTimeoutBelowTheTrigger) {
  fifoOn(kFcrTrigger14);
  wr(kIer, kIerRxData);
  link.send("abc");
  m.servicePoint();
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirNoInterrupt) << "bytes just arrived";
  EXPECT_TRUE(chip->busy()) << "a time-out is due: the idle wait must not sleep";
  // The first point brought bytes in, so it could not count as quiet. This one brings none, and
  // three bytes below the trigger of 14 now raise the time-out.
  m.servicePoint();
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirRxTimeout);
  EXPECT_FALSE(chip->busy());
  EXPECT_EQ(rd(kRbr), 'a');
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirNoInterrupt) << "a read clears the time-out";
  // The read cleared the time-out but two bytes remain, so another quiet point raises it again.
  // Once the FIFO is empty, a quiet point raises nothing.
  m.servicePoint();
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirRxTimeout);
  EXPECT_EQ(readAll(), "bc");
  m.servicePoint();
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirNoInterrupt);
}

TEST_F(Uart16550AFifo, NewBytesPostponeTheTimeout) {
  fifoOn(kFcrTrigger14);
  wr(kIer, kIerRxData);
  // Each point brings a byte, so none of them is quiet, and four bytes stay below the trigger of
  // 14. The time-out appears only at the first point without a new byte.
  for (char c : std::string("abcd")) {
    link.send(std::string(1, c));
    m.servicePoint();
    EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirNoInterrupt);
  }
  m.servicePoint();
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirRxTimeout);
}

TEST_F(Uart16550AFifo, EnableChangeFlushesBothFifos) {
  fifoOn(kFcrTrigger1);
  injectBytes(3);
  link.txCapacity = 0;
  for (int i = 0; i < 5; ++i) wr(kThr, 'T');
  // The first 'T' sits in the shift register and four are in the FIFO, so neither THRE nor TEMT is
  // set; only the received data shows.
  ASSERT_EQ(rd(kLsr), kLsrDataReady);
  wr(kFcr, 0x00);
  EXPECT_EQ(rd(kLsr), kLsrThre) << "both emptied; the shift register keeps its byte";
  link.txCapacity = 100;
  m.servicePoint();
  EXPECT_EQ(link.fromChip, "T");
  EXPECT_EQ(rd(kLsr), kLsrIdle);
}

TEST_F(Uart16550AFifo, ClearBitsWithFifoOn) {
  fifoOn(kFcrTrigger1);
  injectBytes(3);
  // The enable bit stays set, so only the clear bit can have emptied the receiver.
  wr(kFcr, kFcrEnable | kFcrClearRx);
  EXPECT_EQ(rd(kLsr), kLsrIdle);
  EXPECT_EQ(rd(kIir), kIirFifoEnabled | kIirNoInterrupt);
}

TEST_F(Uart16550AFifo, TransmitFifoHoldsSixteenBehindTheShiftRegister) {
  fifoOn(kFcrTrigger1);
  link.txCapacity = 0;
  const std::string sent = "ABCDEFGHIJKLMNOPQRST";
  // Of the 20 bytes, 'A' goes to the shift register and 'B' to 'Q' fill the FIFO, 17 in all. 'R',
  // 'S' and 'T' find it full and never reach the link.
  for (char c : sent) wr(kThr, static_cast<uint8_t>(c));
  EXPECT_EQ(rd(kLsr), 0x00);
  link.txCapacity = SIZE_MAX;
  m.servicePoint();
  EXPECT_EQ(link.fromChip, sent.substr(0, kFifoSize + 1)) << "writes to a full FIFO are lost";
  EXPECT_EQ(rd(kLsr), kLsrIdle);
}

TEST_F(Uart16550AFifo, ErrorShowsWhenItsByteIsNextAndFifoErrorBitMeanwhile) {
  fifoOn(kFcrTrigger14);
  chip->inject(byteItem('a'));
  chip->inject({RxItem::Kind::ParityError, 'b'});
  // 'a' is next and has no error of its own, so only the FIFO error bit hints at the bad byte
  // behind it. Reading 'a' brings 'b' to the front, and its parity error shows then.
  EXPECT_EQ(rd(kLsr), kLsrIdle | kLsrDataReady | kLsrFifoError);
  EXPECT_EQ(rd(kRbr), 'a');
  EXPECT_EQ(rd(kLsr), kLsrIdle | kLsrDataReady | kLsrParityError | kLsrFifoError)
      << "the erroneous byte is still in the FIFO";
  EXPECT_EQ(rd(kRbr), 'b');
  EXPECT_EQ(rd(kLsr), kLsrIdle);
}

TEST(Uart16550, FifoReportedButHoldsOneByte) {
  UartChip c(UartType::Uart16550);
  c.wr(kFcr, kFcrTest);
  c.wr(kIer, kIerRxData);
  c.link.send("ab");
  c.m.servicePoint();
  // One byte is enough to report received data although FCR asks for 14; the other stays in the
  // link until there is room.
  EXPECT_EQ(c.rd(kIir), kIirFifoBroken | kIirRxData) << "trigger 14 means nothing here";
  EXPECT_EQ(c.link.toChip.size(), 1u);
  c.chip->inject(byteItem('!'));
  EXPECT_TRUE(c.rd(kLsr) & kLsrOverrun);
}

// ---- an interrupt-driven reader through the PIC ------------------------------------

std::string received;
// Loops until IIR reports nothing pending. The controller needs a rising edge for the next
// request, so returning with a condition still set would keep the line high and no further
// interrupt would come. The LSR read in the inner loop also clears line errors, which could
// otherwise keep the outer loop going.
void receiveHandler() {
  Machine& m = machine();
  for (uint8_t iir = m.in8(kBase + kIir); !(iir & kIirNoInterrupt); iir = m.in8(kBase + kIir)) {
    while (m.in8(kBase + kLsr) & kLsrDataReady) {
      received.push_back(static_cast<char>(m.in8(kBase + kRbr)));
    }
  }
  m.out8(kPicMasterCommand, kPicEoi);
}

TEST_P(UartEveryType, InterruptDrivenReceiveGetsEveryByte) {
  setCurrentMachine(&m);
  received.clear();
  m.setVector(kVector, receiveHandler);
  m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << kIrq));
  fifoOn(kFcrTrigger8);
  wr(kIer, kIerRxData | kIerLineStatus);
  wr(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  std::string sent;
  // Since 7 is odd, multiplying by it steps through all 256 byte values before repeating, and 1000
  // bytes cover the cycle more than three times.
  for (int i = 0; i < 1000; ++i) sent.push_back(static_cast<char>(i * 7));
  link.send(sent);
  // The idle wait drives everything here, so delivery must also work when the program does nothing
  // but wait. The limit of 3000 ends the loop if bytes are lost.
  for (int i = 0; i < 3000 && received.size() < sent.size(); ++i) m.idle();
  EXPECT_EQ(received, sent);
  setCurrentMachine(nullptr);
}

// ---- a run of polled transmit passes in one step ----------------------------

constexpr uint8_t kMcrSending = kMcrDtr | kMcrRts | kMcrOut2;
// Describes the pass that transmitRun stands in for. Its mcr must equal what fullPass writes,
// since a run is refused when the chip holds another modem control value.
constexpr TransmitPass kPass{kMcrSending, true};

// One polling driver's pass, access by access.
void fullPass(UartChip& c, uint8_t byte) {
  // The status reads are part of the pass because they clear bits in MSR and LSR, but their
  // results are ignored. The caller has to make sure that the transmitter has room.
  c.wr(kMcr, kPass.mcr);
  c.rd(kMsr);
  c.rd(kLsr);
  c.wr(kThr, byte);
}

// Sends one byte by a full pass so that MCR and the transmitter's THRE state are what a later pass
// would find; a run started from any other state may send nothing. The 'A' also appears in what
// the link received.
void readyToSend(UartChip& c) {
  c.wr(kIer, kIerRxData);
  fullPass(c, 'A');
}

// These reads have side effects: IIR can acknowledge THRE, LSR drops errors and MSR drops deltas.
// The braces evaluate from left to right, so two chips are read in the same order; check the IRQ
// line before calling this.
std::vector<uint8_t> visibleRegisters(UartChip& c) {
  return {c.rd(kIer), c.rd(kIir), c.rd(kLcr), c.rd(kMcr), c.rd(kLsr), c.rd(kMsr)};
}

TEST_P(UartEveryType, ARunSendsWhatPassesWouldAndLeavesTheSameChip) {
  const std::string rest = "BCDEFGH";
  // The reference chip sends the seven bytes access by access; the fixture's chip sends them as
  // one run and must end with the same link contents and registers.
  UartChip passes(GetParam());
  readyToSend(passes);
  for (char b : rest) fullPass(passes, static_cast<uint8_t>(b));

  readyToSend(*this);
  const auto* bytes = reinterpret_cast<const uint8_t*>(rest.data());
  EXPECT_EQ(m.transmitRun(kBase, bytes, rest.size(), kPass), rest.size());
  EXPECT_EQ(link.fromChip, passes.link.fromChip);
  EXPECT_FALSE(chip->irqLine());
  EXPECT_EQ(visibleRegisters(*this), visibleRegisters(passes));
}

TEST_P(UartEveryType, ARunStopsWhereAPassWouldChangeSomething) {
  struct Case {
    const char* what;
    void (*change)(UartChip&);
    size_t sent;
  };
  // A count of 0 means that the very first pass would already have acted differently, so nothing
  // may be sent in one step. With room for two bytes the run sends two and stops there.
  const Case cases[] = {
      {"nothing changed", [](UartChip&) {}, 4},
      {"the THRE interrupt on", [](UartChip& c) { c.wr(kIer, kIerRxData | kIerThre); }, 0},
      {"another modem control", [](UartChip& c) { c.wr(kMcr, kMcrDtr | kMcrOut2); }, 0},
      {"loopback", [](UartChip& c) { c.wr(kMcr, kPass.mcr | kMcrLoopback); }, 0},
      {"the divisor latch open", [](UartChip& c) { c.wr(kLcr, kLcrDlab); }, 0},
      {"a received byte waiting", [](UartChip& c) { c.chip->inject(byteItem('x')); }, 0},
      {"CTS dropped", [](UartChip& c) { c.link.lines.cts = false; }, 0},
      {"a line error to clear",
       [](UartChip& c) {
         c.chip->inject({RxItem::Kind::Break, 0});
       },
       0},
      {"the peer takes two more", [](UartChip& c) { c.link.txCapacity = 2; }, 2},
      {"the peer takes none", [](UartChip& c) { c.link.txCapacity = 0; }, 0},
  };
  const uint8_t bytes[] = {'1', '2', '3', '4'};
  for (const Case& c : cases) {
    UartChip u(GetParam());
    readyToSend(u);
    // No service point runs between the change and the run, so the run itself has to notice a
    // dropped CTS or a full line.
    c.change(u);
    EXPECT_EQ(u.m.transmitRun(kBase, bytes, sizeof bytes, kPass), c.sent) << c.what;
  }
}

TEST_P(UartEveryType, NoRunWhileAnInterruptWaitsOrInterruptsAreOff) {
  readyToSend(*this);
  const uint8_t bytes[] = {'1', '2'};
  {
    // Interrupts are off only inside this block; the later calls run with them on again, so their
    // results have other causes.
    InterruptGuard off(m);
    EXPECT_EQ(m.transmitRun(kBase, bytes, sizeof bytes, kPass), 0u);
  }
  EXPECT_EQ(m.transmitRun(kBase + kLsr, bytes, sizeof bytes, kPass), 0u);  // not the base
  m.out8(kPicMasterData, 0);
  // IRQ 5 is raised after the whole controller is unmasked, so its request is waiting. A run would
  // delay that delivery, so it sends nothing until the service point below has let the interrupt
  // through.
  m.setIrqLine(kIrq + 1, true);  // a request from another device, not yet delivered
  EXPECT_EQ(m.transmitRun(kBase, bytes, sizeof bytes, kPass), 0u);
  m.servicePoint();
  EXPECT_EQ(m.transmitRun(kBase, bytes, sizeof bytes, kPass), sizeof bytes);
}

// ---- a chip over a link that tells its changes -------------------------------

// Tells the chip of every change it makes, as the descriptor links do, and
// counts how often the chip asks it anything.
class TellingLink final : public Link {
 public:
  std::deque<RxItem> toChip;
  std::string fromChip;
  // SIZE_MAX stands for no limit and is never counted down; any other value is the number of bytes
  // still accepted. Changing it tells the chip nothing, unlike arrive() and setLines().
  size_t txCapacity = SIZE_MAX;
  ModemLines lines{true, true, true, false};
  bool goneAfterPut = false;  // the peer goes as it is handed a byte
  // Counts rxAvailable, txReady and modemLines, the questions a chip puts to the link. Handing a
  // byte over in either direction is not counted.
  int asked = 0;

  void arrive(const std::string& bytes) {
    for (unsigned char c : bytes) toChip.push_back(byteItem(c));
    // Told once, after the whole string is queued, so the chip never acts on a part of it.
    changedForWatcher();
  }
  void setLines(const ModemLines& now) {
    lines = now;
    changedForWatcher();
  }
  // Obliges the link to report each arrival and line change, so tests must go through arrive() and
  // setLines(). A change made directly in toChip or lines could go unnoticed by a chip at rest.
  bool tellsChanges() const override { return true; }
  bool rxAvailable() override {
    ++asked;
    return !toChip.empty();
  }
  // Needs a waiting item: front() on an empty deque is undefined, so rxAvailable() has to be true
  // first.
  RxItem rxTake() override {
    RxItem item = toChip.front();
    toChip.pop_front();
    return item;
  }
  bool txReady() override {
    ++asked;
    return txCapacity > 0;
  }
  void txPut(uint8_t byte) override {
    fromChip.push_back(static_cast<char>(byte));
    if (txCapacity != SIZE_MAX) --txCapacity;
    // Tells the chip from inside its own txPut call, so the chip hears of the change while it is
    // still sending.
    if (goneAfterPut) setLines({});
  }
  void flush() override {}
  ModemLines modemLines() override {
    ++asked;
    return lines;
  }
  void setModemControl(bool, bool) override {}
  std::string describe() const override { return "telling"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}
};

struct ToldChip {
  explicit ToldChip(UartType type)
      : m(std::make_unique<ManualClock>(0)), chip(m, type, kBase, kIrq, link) {}
  uint8_t rd(uint16_t offset) { return m.in8(kBase + offset); }
  void wr(uint16_t offset, uint8_t value) { m.out8(kBase + offset, value); }
  // How often the chip asked the link anything over that many points.
  int askedOver(int points) {
    const int before = link.asked;
    for (int i = 0; i < points; ++i) m.servicePoint();
    return link.asked - before;
  }

  // The order matters: the chip's constructor takes references to the machine and the link, so
  // both must be constructed before it and destroyed after it.
  Machine m;
  TellingLink link;
  Uart chip;
};

// A chip over a link that tells its changes is left alone at the service
// points at which it has nothing to do, and served at every point while it
// has: a byte for a line that takes none, a character time-out to count.
TEST(UartOverATellingLink, IsServedOnlyWhileAPointHasSomethingToDo) {
  constexpr int kPoints = 50;
  struct Case {
    const char* what;
    UartType type;
    void (*setUp)(ToldChip&);
    bool served;
  };
  const Case cases[] = {
      {"nothing to do", UartType::Uart16550A, [](ToldChip&) {}, false},
      {"a byte held for a line that takes none", UartType::Uart16450,
       [](ToldChip& c) {
         c.link.txCapacity = 0;
         c.wr(kThr, 'a');
       },
       true},
      {"bytes waiting while the receiver is full", UartType::Uart16450,
       [](ToldChip& c) { c.link.arrive("xy"); }, false},
      {"a FIFO counting towards its time-out", UartType::Uart16550A,
       [](ToldChip& c) {
         // The two settling points below use up the work: the first takes the three bytes, the
         // second raises the time-out. The measured points then have nothing left to count.
         c.wr(kFcr, kFcrEnable | kFcrTrigger14);
         c.link.arrive("abc");
       },
       false},
  };
  for (const Case& k : cases) {
    ToldChip c(k.type);
    // Lets the new chip settle first, so the case's own change is what wakes it.
    c.askedOver(1);
    k.setUp(c);
    c.askedOver(2);  // takes what arrived, then counts the time-out
    const int asked = c.askedOver(kPoints);
    if (k.served) {
      // At least one question per point shows that no point was skipped; the other branch demands
      // exactly none over all fifty.
      EXPECT_GE(asked, kPoints) << k.what;
    } else {
      EXPECT_EQ(asked, 0) << k.what;
    }
  }
}

// What a quiet chip would have done at a point it is left alone at, it does
// at the next point after a change: the character time-out comes at the
// second point after its bytes (with no register read between), a carrier
// lost raises the modem status interrupt (also when the line loses it while
// the chip hands it a byte), arriving bytes reach the receiver, and a byte
// held by a full line goes once the line takes it, which the line need not
// tell.
TEST(UartOverATellingLink, AChangeIsServedAtTheNextPoint) {
  {
    ToldChip c(UartType::Uart16550A);
    c.wr(kFcr, kFcrEnable | kFcrTrigger14);
    c.wr(kIer, kIerRxData);
    c.wr(kMcr, kMcrOut2);
    c.askedOver(1);
    c.link.arrive("abc");
    c.m.servicePoint();
    // Watches the IRQ line and not IIR, because a register access could itself get the chip served
    // and hide a time-out that fails to come on its own.
    EXPECT_FALSE(c.chip.irqLine()) << "bytes just arrived";
    c.m.servicePoint();
    EXPECT_TRUE(c.chip.irqLine());
    EXPECT_EQ(c.rd(kIir), kIirFifoEnabled | kIirRxTimeout);
  }
  for (bool whileSending : {false, true}) {
    ToldChip c(UartType::Uart16450);
    c.wr(kIer, kIerModemStatus);
    c.wr(kMcr, kMcrOut2);
    if (whileSending) {
      // The line refuses the byte at first so that the chip still holds it. It is then opened and
      // set to go away, which makes the loss happen during the hand-over at the next service
      // point.
      c.link.txCapacity = 0;
      c.wr(kThr, 'z');
      c.link.txCapacity = SIZE_MAX;
      c.link.goneAfterPut = true;
      c.m.servicePoint();  // hands the byte over
    } else {
      c.askedOver(1);
      c.link.setLines({});
    }
    c.m.servicePoint();
    EXPECT_TRUE(c.chip.irqLine()) << (whileSending ? "while sending" : "told");
    EXPECT_EQ(c.rd(kIir) & kIirIdMask, kIirModemStatus);
  }
  {
    ToldChip c(UartType::Uart16550A);
    c.askedOver(1);
    c.link.arrive("q");
    c.m.servicePoint();
    EXPECT_TRUE(c.rd(kLsr) & kLsrDataReady);
  }
  {
    ToldChip c(UartType::Uart16450);
    c.link.txCapacity = 0;
    c.wr(kThr, 'h');
    c.askedOver(1);
    // Opened without telling the chip. It works because a chip holding a byte asks at every point
    // whether the line will take it.
    c.link.txCapacity = SIZE_MAX;
    c.m.servicePoint();
    EXPECT_EQ(c.link.fromChip, "h");
  }
}

// The carrier check's MSR read and a run of transmit passes change no
// register of a chip at rest, so the points after them still leave it
// alone; a delta bit to clear, another register's access or a line that
// moved while the run handed its bytes over gets it served as before.
TEST(UartOverATellingLink, AnAccessThatChangesNothingKeepsItAtRest) {
  constexpr int kPoints = 20;
  // Static so that the lambdas can use it without a capture; only captureless lambdas convert to
  // the function pointers in Case.
  static const uint8_t kBytes[] = {'1', '2', '3'};
  auto run = [](ToldChip& c) {
    EXPECT_EQ(c.m.transmitRun(kBase, kBytes, sizeof kBytes, kPass), sizeof kBytes);
  };
  struct Case {
    const char* what;
    void (*setUp)(ToldChip&);
    void (*access)(ToldChip&);
    bool served;
  };
  const Case cases[] = {
      {"an MSR read", [](ToldChip&) {}, [](ToldChip& c) { EXPECT_EQ(c.rd(kMsr), kMsrLinkUp); },
       false},
      {"an MSR read with a delta to clear",
       [](ToldChip& c) {
         c.link.setLines({false, true, true, false});
         // The point moves the carrier change into MSR as a delta bit, which the read then clears.
         // The next case leaves the point out, so there the read itself finds the moved line. Both
         // expect DSR, CTS and the DCD delta, 38h.
         c.askedOver(1);
       },
       [](ToldChip& c) { EXPECT_EQ(c.rd(kMsr), kMsrDsr | kMsrCts | kMsrDeltaDcd); }, true},
      {"an MSR read after the line moved",
       [](ToldChip& c) {
         c.link.setLines({false, true, true, false});
       },
       [](ToldChip& c) { EXPECT_EQ(c.rd(kMsr), kMsrDsr | kMsrCts | kMsrDeltaDcd); }, true},
      {"an LSR read", [](ToldChip&) {}, [](ToldChip& c) { c.rd(kLsr); }, true},
      {"a run", [](ToldChip&) {}, run, false},
      {"a run after a register write", [](ToldChip& c) { c.wr(kScr, 1); }, run, true},
      {"a run after CTS dropped",
       [](ToldChip& c) {
         c.link.setLines({true, true, false, false});
       },
       [](ToldChip& c) { EXPECT_EQ(c.m.transmitRun(kBase, kBytes, sizeof kBytes, kPass), 0u); },
       true},
      {"a run the peer goes at", [](ToldChip& c) { c.link.goneAfterPut = true; },
       [](ToldChip& c) { EXPECT_EQ(c.m.transmitRun(kBase, kBytes, sizeof kBytes, kPass), 1u); },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ToldChip c(UartType::Uart16450);
    // Brings the chip to the state in which a run is accepted and then, with two points, to rest.
    // Each case therefore starts from a chip that would ask nothing.
    c.wr(kIer, kIerRxData);
    c.wr(kMcr, kPass.mcr);
    c.wr(kThr, 'A');  // the transmitter's THRE flag as a pass leaves it
    c.askedOver(2);
    k.setUp(c);
    k.access(c);
    const int asked = c.askedOver(kPoints);
    if (k.served) {
      // One question is enough here, because a chip that has been served may come to rest again
      // within the remaining points.
      EXPECT_GT(asked, 0);
    } else {
      EXPECT_EQ(asked, 0);
    }
  }
}

// ---- the idle wait and the transmitter ---------------------------------------

// A slow clock stretches the one-tick wait to about 400 ms of real time, far
// from the microseconds of a wait that does not sleep.
constexpr double kSlowClockRate = 0.137;
// A PC timer tick lasts about 54.9 ms, and 54.9 / 0.137 is roughly 401 ms. The two limits sit well
// apart below that, which leaves room for timing noise on a loaded machine.
constexpr double kSleptMs = 300;
constexpr double kAwakeMs = 150;

// Measured with the steady clock, because the machine's own clock is slowed and would not show how
// long the wait really took.
double idleMs(Machine& m) {
  const auto start = std::chrono::steady_clock::now();
  m.idle();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

TEST(UartIdle, AHeldByteTheLineTakesInTheWaitKeepsItAwakeOnce) {
  Machine m(std::make_unique<RealClock>(0, kSlowClockRate));
  MemoryLink link;
  Uart chip(m, UartType::Uart16550A, kBase, kIrq, link);
  link.txCapacity = 0;
  m.out8(kBase + kThr, 'A');
  ASSERT_FALSE(m.in8(kBase + kLsr) & kLsrTemt);  // held in the shift register

  // No service point follows, so the idle wait itself has to hand the byte over and then return
  // early.
  link.txCapacity = SIZE_MAX;
  EXPECT_LT(idleMs(m), kAwakeMs);  // THRE and TEMT rose: the program looks first
  EXPECT_EQ(link.fromChip, "A");
  EXPECT_GE(idleMs(m), kSleptMs);  // nothing new since: it sleeps
}

}  // namespace
}  // namespace lx::pc
