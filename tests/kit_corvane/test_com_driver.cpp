// The UART driver against the chip models over in-memory links.
#include <gtest/gtest.h>

#include <string>

#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/heap.h"
#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/uart_detect.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial_test_machine.h"
#include "platform/bios_data.h"
#include "platform/serial/pic.h"

namespace lx::corvane {
namespace {

using namespace pc::uart;
using testing::SerialTestMachine;

constexpr uint16_t kCom1 = 0x3F8;
constexpr int kCom1Irq = 4;
// The master controller's IRQs 0 to 7 arrive on vectors 8 to 15, which puts IRQ 4 on 0x0C.
constexpr uint8_t kCom1Vector = 0x0C;
// A set bit in the controller's mask register blocks that IRQ, so the tests expect 0 here while
// the port is open and a set bit once it is closed.
constexpr uint8_t kIrq4Bit = 1 << 4;

// Does nothing when called; its address is what counts. Tests put it on the vector to see that
// open saves it and close brings it back, or to stand for a foreign handler.
void sentinelIsr() {}

// Gives each test a machine, a heap account and one port to open. Chips are added by the test
// itself, so a test can also open on an empty address.
class ComDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = &t.machine->addComponent(std::make_unique<HeapAccount>());
    startCorvaneSerial();
  }
  // Closes a port the test left open, then demands that all driver memory is back, which makes
  // this a leak check for each test of the fixture. A test that opens ports of its own has to
  // close them before it ends.
  void TearDown() override {
    if (port) comClose(port);
    EXPECT_EQ(heap->inUse, 0u) << "the driver kept memory after close";
  }

  pc::Uart& addCom1(pc::UartType type = pc::UartType::Uart16550A) {
    return t.addUart(type, kCom1, kCom1Irq);
  }
  // A failed ASSERT here leaves only this helper; the calling test runs on. The index counts from
  // 0, so the default opens COM1.
  void open(uint16_t rxSize = 64, uint16_t txSize = 64, uint8_t comIndex = 0) {
    comOpen(port, comIndex, rxSize, txSize);
    ASSERT_EQ(comStatus(), kComOk);
    ASSERT_NE(port, nullptr);
  }
  uint8_t reg(uint16_t offset, uint16_t base = kCom1) { return t.reg(base, offset); }
  // Setting DLAB turns offsets 0 and 1 from the data and interrupt enable registers into the low
  // and high divisor bytes. Line control must be put back afterwards, or the driver's next data
  // access would hit the divisor. The result is 115200 divided by the speed: 12 means 9600.
  uint16_t divisor(uint16_t base = kCom1) {
    uint8_t lcr = reg(kLcr, base);
    t.machine->out8(base + kLcr, lcr | kLcrDlab);
    uint16_t value = static_cast<uint16_t>(reg(kDll, base) | (reg(kDlm, base) << 8));
    t.machine->out8(base + kLcr, lcr);
    return value;
  }
  // Loops on comRxReady and not on the byte, because comRead's answer for an empty ring, 0xFF,
  // could also be data. Bytes get into the ring through the handler, so a test lets the machine
  // run first.
  std::string readAll() {
    std::string got;
    while (comRxReady(port)) {
      uint8_t c = 0;
      comRead(port, c);
      got.push_back(static_cast<char>(c));
    }
    return got;
  }
  void writeAll(const std::string& bytes) {
    for (unsigned char c : bytes) comWrite(port, c);
  }

  SerialTestMachine t;
  // Points into a component the machine owns. Tests read inUse through it and set limit to make an
  // allocation fail.
  HeapAccount* heap = nullptr;
  // Filled by comOpen and set back to null by comClose. After a failed open it is null, so
  // TearDown has nothing to close.
  ComPort* port = nullptr;
};

// ---- opening ----------------------------------------------------------------

struct TypeCase {
  pc::UartType type;
  // What uartDetect must answer for the chip model, in the driver's own numbering.
  uint8_t detected;
};

class ComOpenOnType : public ComDriverTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ComOpenOnType, DetectsHooksAndCarriesBytesBothWays) {
  addCom1(GetParam().type);
  EXPECT_EQ(uartDetect(kCom1, PresenceTest::Run), GetParam().detected);
  // Set before the open so that there is a known handler to save, which the test then finds in
  // saved.vector.
  t.machine->setVector(kCom1Vector, sentinelIsr);

  open();
  EXPECT_EQ(port->is8250B, GetParam().detected == kUart8250B);
  EXPECT_EQ(port->base, kCom1);
  EXPECT_EQ(port->irq, kCom1Irq);
  EXPECT_EQ(port->vector, kCom1Vector);
  // Table and interrupt slots are counted from 1, so the first open port sits in slot 1 of both.
  EXPECT_EQ(port->tableSlot, 1);
  EXPECT_EQ(port->isrSlot, 1);
  EXPECT_EQ(port->options, kDefaultOptions);
  EXPECT_EQ(port->speed, kMaxSpeed);  // divisor 0 at power-on reads as 115200
  EXPECT_EQ(port->saved.vector, &sentinelIsr);
  EXPECT_EQ(t.machine->getVector(kCom1Vector), serialState().isrEntry[1]);
  // 0x0D is 1 + 4 + 8: received data, line status and modem status. Bit 1, the transmit-empty
  // interrupt, is off because nothing is queued.
  EXPECT_EQ(reg(kIer), 0x0D);
  // On a PC, OUT2 gates the chip's interrupt line to the controller. Without it the handler would
  // not be entered.
  EXPECT_EQ(reg(kMcr), kMcrOut2);  // DTR and RTS left as the chip had them
  EXPECT_EQ(t.machine->pic().masterMask() & kIrq4Bit, 0);
  EXPECT_EQ(reg(kIir) & kIirFifoMask, 0) << "a FIFO that was off stays off";

  writeAll("hello");
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "hello");
  EXPECT_EQ(port->txCount, 0);
  EXPECT_EQ(reg(kIer), 0x0D) << "transmit-empty interrupt only while bytes are queued";

  t.linkOf().send("world");
  t.run();
  EXPECT_EQ(readAll(), "world");
  uint8_t c = 0;
  // With nothing to read the byte becomes 0xFF, and the status is what tells this from a received
  // 0xFF.
  comRead(port, c);
  EXPECT_EQ(c, 0xFF);
  EXPECT_EQ(comStatus(), kComNothingToRead);
  // An in-service bit left set would mean a missing end of interrupt and would keep this IRQ and
  // those of lower priority from being delivered.
  EXPECT_EQ(t.machine->pic().inService(pc::PicUnit::Master), 0);
}

INSTANTIATE_TEST_SUITE_P(AllChips, ComOpenOnType,
                         ::testing::Values(TypeCase{pc::UartType::Uart8250B, kUart8250B},
                                           TypeCase{pc::UartType::Uart16450, kUart16450},
                                           TypeCase{pc::UartType::Uart16550, kUart16550},
                                           TypeCase{pc::UartType::Uart16550A, kUart16550A}));

TEST_F(ComDriverTest, FifoFoundOnIsUsedAndRestored) {
  addCom1(pc::UartType::Uart16550A);
  // The FIFO is switched on before the open, as an earlier program might leave it, so the driver
  // has to notice it by itself.
  t.machine->out8(kCom1 + kFcr, kFcrEnable | kFcrTrigger14);
  open();
  EXPECT_EQ(port->saved.interruptId & kIirFifoMask, kIirFifoEnabled);
  // Twenty bytes are more than the 16 the chip's FIFO holds, so the burst cannot wait there whole.
  std::string burst = "0123456789abcdefghij";
  t.linkOf().send(burst);
  t.run();
  EXPECT_EQ(readAll(), burst);
  // Closed here and not in TearDown because the next line looks at the chip after the close.
  comClose(port);
  EXPECT_EQ(reg(kIir) & kIirFifoMask, kIirFifoEnabled);
}

TEST_F(ComDriverTest, UartDetectFindsNothingOnAnEmptyAddress) {
  EXPECT_EQ(uartDetect(kCom1, PresenceTest::Run), kUartNone);
  EXPECT_EQ(uartTypeName(kUartNone), "No UART");
  EXPECT_EQ(uartTypeName(kUart16450), "8250A/16450");
}

// A register file that answers as a broken or absent chip might.
class FakeChip : public pc::PortDevice {
 public:
  uint8_t regs[kRegisterCount] = {};
  // When false, a write to the interrupt enable register is counted but not stored, so it reads
  // back unchanged.
  bool ierWritable = true;
  // Counts attempts, including those the register ignores, so that a probe which got no answer
  // still shows.
  int writes = 0;
  uint8_t portRead(uint16_t offset) override { return regs[offset]; }
  void portWrite(uint16_t offset, uint8_t value) override {
    ++writes;
    if (offset != kIer || ierWritable) regs[offset] = value;
  }
};

struct PresenceCase {
  const char* name;
  uint16_t reg;
  uint8_t value;
  bool ierWritable;
  int writesExpected;  // test 1 only reads; test 2 writes IER twice
};

class ComOpenPresence : public ComDriverTest, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(ComOpenPresence, FailsWith8906AndKeepsNothing) {
  FakeChip chip;
  // The idle value goes in first and the case's value second, since one case overwrites this very
  // register.
  chip.regs[kIir] = kIirNoInterrupt;
  chip.regs[GetParam().reg] = GetParam().value;
  chip.ierWritable = GetParam().ierWritable;
  t.machine->attachPorts(kCom1, kRegisterCount, &chip);
  EXPECT_EQ(uartDetect(kCom1, PresenceTest::Run), kUartNone);
  // uartDetect has just probed the same chip; the count starts again so that it covers comOpen
  // alone.
  chip.writes = 0;
  comOpen(port, 0, 64, 64);
  EXPECT_EQ(comStatus(), kComNoUart);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(chip.writes, GetParam().writesExpected);
  EXPECT_EQ(serialState().portTable[1], nullptr);
  // The chip is a local variable and the machine outlives it, so the machine must let go of it
  // first.
  t.machine->detachPorts(&chip);
}

// The first three values set bits that read as 0 on these UARTs, so the reading test rejects them
// before anything is written. In the last, 0x05 is a possible value and passes that test; the
// writing test then finds that the register does not change.
INSTANTIATE_TEST_SUITE_P(BothTests, ComOpenPresence,
                         ::testing::Values(PresenceCase{"IerHighBits", kIer, 0x10, true, 0},
                                           PresenceCase{"IirBits5and4", kIir, 0x31, true, 0},
                                           PresenceCase{"McrHighBits", kMcr, 0x20, true, 0},
                                           PresenceCase{"IerNotWritable", kIer, 0x05, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComDriverTest, AbsentChipFails8906) {
  comOpen(port, 0, 64, 64);
  EXPECT_EQ(comStatus(), kComNoUart);
  EXPECT_EQ(port, nullptr);
}

struct SizeCase {
  uint16_t rx, tx, status;
};
class ComOpenSizes : public ComDriverTest, public ::testing::WithParamInterface<SizeCase> {};

// The limits hold for each ring on its own, so one step below and one step above are tried on the
// receive side and on the transmit side with the other size in range.
TEST_P(ComOpenSizes, AcceptsTenTo65521) {
  addCom1();
  comOpen(port, 0, GetParam().rx, GetParam().tx);
  EXPECT_EQ(comStatus(), GetParam().status);
  EXPECT_EQ(port != nullptr, GetParam().status == kComOk);
  if (port) {
    // rxEnd is one past the last byte, so the difference is the exact size asked for, with no
    // rounding.
    EXPECT_EQ(port->rxEnd - port->rxBuffer, GetParam().rx);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, ComOpenSizes,
                         ::testing::Values(SizeCase{10, 10, kComOk}, SizeCase{65521, 65521, kComOk},
                                           SizeCase{9, 64, kComBadBufferSize},
                                           SizeCase{64, 9, kComBadBufferSize},
                                           SizeCase{65522, 64, kComBadBufferSize},
                                           SizeCase{64, 65522, kComBadBufferSize}));

TEST_F(ComDriverTest, OutOfMemoryAtEachAllocationGives8AndFreesAll) {
  addCom1();
  // An open takes three blocks: the port record and two rings of 64 bytes. Limit 0 fails the
  // first, the bare record size fails the second, and 64 + 63 on top is one byte short for the
  // third, so each failure has more to give back.
  for (size_t limit : {size_t{0}, sizeof(ComPort), sizeof(ComPort) + 64 + 63}) {
    heap->limit = limit;
    comOpen(port, 0, 64, 64);
    EXPECT_EQ(comStatus(), kComNoMemory) << limit;
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(heap->inUse, 0u);
  }
  // Exactly enough for all three blocks. The open could not succeed if one of the failed attempts
  // were still counted.
  heap->limit = sizeof(ComPort) + 128;
  open();
}

// There are four interrupt slots, so a fifth port is refused although its chip is present and its
// address is free.
TEST_F(ComDriverTest, FifthOpenFindsNoInterruptSlot) {
  const uint8_t indexes[] = {0, 1, 4, 5, 6};
  for (uint8_t i : indexes) {
    const auto& a = kStandardComPorts[i];
    t.addUart(pc::UartType::Uart16550A, a.base, a.irq);
  }
  ComPort* ports[4] = {};
  for (int k = 0; k < 4; ++k) {
    comOpen(ports[k], indexes[k], 16, 16);
    ASSERT_EQ(comStatus(), kComOk);
    EXPECT_EQ(ports[k]->tableSlot, k + 1);
    EXPECT_EQ(ports[k]->isrSlot, k + 1);
  }
  comOpen(port, indexes[4], 16, 16);
  EXPECT_EQ(comStatus(), kComNoSlot);
  EXPECT_EQ(port, nullptr);
  // The refused open must not leave an entry in the port table, even though that table has a place
  // beyond the four.
  EXPECT_EQ(serialState().portTable[5], nullptr);

  // Frees slot 2 in the middle; the next open has to take that gap in both tables.
  comClose(ports[1]);
  EXPECT_EQ(ports[1], nullptr);
  open(16, 16, indexes[4]);
  EXPECT_EQ(port->tableSlot, 2);
  EXPECT_EQ(port->isrSlot, 2);
  // TearDown closes only the fixture's own port, so these are closed here. The second is already
  // null, which comClose accepts.
  for (ComPort*& p : ports) comClose(p);
}

// ---- port tables --------------------------------------------------------------

TEST_F(ComDriverTest, Com3OnAnAtIgnoresItsTableOverride) {
  t.addUart(pc::UartType::Uart16550A, 0x3E8, 4);
  // These values do not last: opening index 2 on an AT ends with the standard address, IRQ and
  // vector, as the checks below show.
  comSetPortTable(2, 0x1234, 5, 0x0D);
  open(64, 64, 2);
  EXPECT_EQ(port->base, 0x3E8);
  EXPECT_EQ(port->irq, 4);
  EXPECT_EQ(port->vector, 0x0C);
}

TEST_F(ComDriverTest, Com1KeepsItsTableOverride) {
  t.addUart(pc::UartType::Uart16450, 0x2E0, 5);
  // The override holds for index 0. IRQ 5 needs vector 0x0D, which is 8 + 5, and the driver has to
  // hook that vector and unmask that IRQ in place of COM1's usual ones.
  comSetPortTable(0, 0x2E0, 5, 0x0D);
  open();
  EXPECT_EQ(port->base, 0x2E0);
  EXPECT_EQ(port->irq, 5);
  EXPECT_EQ(port->vector, 0x0D);
  EXPECT_EQ(t.machine->getVector(0x0D), serialState().isrEntry[1]);
  EXPECT_EQ(t.machine->pic().masterMask() & (1 << 5), 0);
  t.linkOf().send("x");
  t.run();
  EXPECT_EQ(readAll(), "x");
}

// IRQs run from 0 to 15 and port indexes from 0 to 7, so 16 and 8 are the first values past the
// end. A refused call leaves the table as it was.
TEST_F(ComDriverTest, PortTableRefusesAnIrqNoControllerHas) {
  comSetPortTable(0, 0x2E0, 16, 0x0D);
  EXPECT_EQ(comStatus(), kComBadArgument);
  EXPECT_EQ(serialState().tables.comBase[0], kCom1);
  EXPECT_EQ(serialState().tables.comIrq[0], kCom1Irq);
  comSetPortTable(8, 0x2E0, 5, 0x0D);
  EXPECT_EQ(comStatus(), kComBadArgument);
  comOpen(port, 8, 64, 64);
  EXPECT_EQ(comStatus(), kComBadArgument);
  EXPECT_EQ(port, nullptr);
}

struct Com34Case {
  SerialTestMachine::Board board;
  uint8_t mode;
  uint8_t index;
  uint16_t base;
  uint8_t irq;
  uint8_t vector;
};

class Com34Mode : public ::testing::TestWithParam<Com34Case> {};

// Works on a PortTables of its own without opening a port. The machine still has to exist, because
// the automatic mode depends on which board is installed.
TEST_P(Com34Mode, ChoosesTheAddressSet) {
  SerialTestMachine t(GetParam().board);
  PortTables tables;
  tables.com34Mode = GetParam().mode;
  tables.applyCom34Mode(GetParam().index);
  EXPECT_EQ(tables.comBase[GetParam().index], GetParam().base);
  EXPECT_EQ(tables.comIrq[GetParam().index], GetParam().irq);
  EXPECT_EQ(tables.comVector[GetParam().index], GetParam().vector);
}

using Board = SerialTestMachine::Board;
// In automatic mode the board decides between the two address sets. The last two cases set a fixed
// mode that contradicts the board, and there the mode wins.
INSTANTIATE_TEST_SUITE_P(Sets, Com34Mode,
                         ::testing::Values(Com34Case{Board::At, kCom34Auto, 2, 0x3E8, 4, 0x0C},
                                           Com34Case{Board::At, kCom34Auto, 3, 0x2E8, 3, 0x0B},
                                           Com34Case{Board::Ps2, kCom34Auto, 2, 0x3220, 3, 0x0B},
                                           Com34Case{Board::Ps2, kCom34Auto, 3, 0x3228, 3, 0x0B},
                                           Com34Case{Board::Ps2, kCom34Standard, 2, 0x3E8, 4, 0x0C},
                                           Com34Case{Board::At, kCom34Ps2, 3, 0x3228, 3, 0x0B}));

TEST(IsPs2Machine, ReadsModelByteAndConfigurationTable) {
  struct Case {
    uint8_t romModel, tableModel, submodel;
    bool ps2;
  };
  const Case cases[] = {
      {0xFE, 0xFA, 0x00, false},  // an XT-class model byte needs no table
      {0xFC, 0xFC, 0x01, false},  // AT
      {0xFC, 0xFC, 0x04, true},   // PS/2 model 50/60
      {0xFA, 0xFA, 0x00, true},   // PS/2 model 30
      {0xFA, 0xFA, 0x80, false},  // submodel with bit 7 set
      {0xFC, 0xFD, 0x00, false},
  };
  // The first case shows the order of the checks: its table model 0xFA would count as a PS/2, but
  // the ROM model byte 0xFE has already settled the answer.
  for (const Case& c : cases) {
    SerialTestMachine t;
    pc::Machine& m = *t.machine;
    m.poke8(pc::kBiosRomSegment, pc::kBiosModelByteOffset, c.romModel);
    m.poke8(pc::kBiosRomSegment, pc::kBiosConfigTableOffset + pc::kConfigModel, c.tableModel);
    m.poke8(pc::kBiosRomSegment, pc::kBiosConfigTableOffset + pc::kConfigSubmodel, c.submodel);
    EXPECT_EQ(isPs2Machine(), c.ps2) << int{c.romModel} << " " << int{c.submodel};
  }
}

// This machine gets no system board, so there is no configuration table to ask for, and the answer
// must fall back to false.
TEST(IsPs2Machine, FalseWithoutAConfigurationService) {
  auto clock = std::make_unique<pc::ManualClock>(0);
  pc::Machine m(std::move(clock));
  pc::setCurrentMachine(&m);
  EXPECT_FALSE(isPs2Machine());
}

// ---- line settings ------------------------------------------------------------

TEST_F(ComDriverTest, SpeedLimitsAndDivisors) {
  addCom1();
  open();
  comSetLine(port, 110, kParityNone, 8, 1);
  EXPECT_EQ(comStatus(), kComOk);
  // 115200 / 110 is 1047.27, and the fraction is cut.
  EXPECT_EQ(divisor(), 1047);
  comSetLine(port, 115200, kParityNone, 8, 1);
  EXPECT_EQ(divisor(), 1);
  EXPECT_EQ(port->speed, 115200u);
  // One step outside each end of the range. The framing in the call is valid, yet it must not be
  // applied either: line control stays at 0x03, 8 data bits without parity.
  for (uint32_t bad : {109u, 115201u}) {
    comSetLine(port, bad, kParityEven, 7, 2);
    EXPECT_EQ(comStatus(), kComBadSpeed);
    EXPECT_EQ(divisor(), 1);
    EXPECT_EQ(reg(kLcr), 0x03);
    EXPECT_EQ(port->speed, 115200u);
  }
  comSetLine(port, 0, kParityEven, 7, 2);
  EXPECT_EQ(comStatus(), kComOk);
  EXPECT_EQ(divisor(), 1) << "speed 0 keeps the divisor";
  // 0x1E is 2 for seven data bits, 4 for two stop bits, 8 for parity on and 0x10 for even. The
  // framing is applied even though the speed is left alone.
  EXPECT_EQ(reg(kLcr), 0x1E);
  EXPECT_EQ(t.linkOf().settings.baud, 115200u);
  EXPECT_EQ(t.linkOf().settings.parity, 'E');
}

TEST_F(ComDriverTest, FramingOutsideTheTablesChangesNothing) {
  addCom1();
  open();
  comSetLine(port, 9600, kParityNone, 8, 1);
  // Each row has one field just outside its range and the others valid: parity 5, data bits 4 and
  // 9, stop bits 0 and 3.
  const uint8_t bad[][3] = {{5, 8, 1}, {0, 4, 1}, {0, 9, 1}, {0, 8, 0}, {0, 8, 3}};
  for (const auto& f : bad) {
    comSetLine(port, 2400, f[0], f[1], f[2]);
    EXPECT_EQ(comStatus(), kComBadArgument);
    // 12 is still the divisor of 9600. The 2400 in the refused call would have given 48, so the
    // framing has to be checked before the speed is written.
    EXPECT_EQ(divisor(), 12);
    EXPECT_EQ(reg(kLcr), 0x03);
  }
}

struct FramingCase {
  uint8_t parity, dataBits, stopBits, lcr;
};
class ComFraming : public ComDriverTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(ComFraming, LineControlValueAndReadBack) {
  addCom1();
  open();
  const FramingCase& f = GetParam();
  comSetLine(port, 2400, f.parity, f.dataBits, f.stopBits);
  EXPECT_EQ(reg(kLcr), f.lcr);
  EXPECT_EQ(port->lcrShadow, f.lcr);
  // Wipes the settings the port remembers, so that comGetLine can only get them right by decoding
  // the chip's registers.
  port->speed = 0;
  port->parity = port->dataBits = port->stopBits = 0;
  uint32_t speed = 0;
  uint8_t parity = 0, dataBits = 0, stopBits = 0;
  comGetLine(port, speed, parity, dataBits, stopBits, true);
  EXPECT_EQ(speed, 2400u);
  EXPECT_EQ(parity, f.parity);
  EXPECT_EQ(dataBits, f.dataBits);
  EXPECT_EQ(stopBits, f.stopBits);
  EXPECT_EQ(reg(kLcr), f.lcr) << "the divisor read leaves line control as it was";
}

// Mark and space parity use the stick bit 0x20. 0x2D is 1 for six data bits, 4 for two stop bits,
// 8 for parity on and 0x20; space adds the even bit, so 0x3B is 3 + 8 + 0x10 + 0x20.
INSTANTIATE_TEST_SUITE_P(Values, ComFraming,
                         ::testing::Values(FramingCase{kParityNone, 8, 1, 0x03},
                                           FramingCase{kParityEven, 7, 2, 0x1E},
                                           FramingCase{kParityOdd, 5, 1, 0x08},
                                           FramingCase{kParityMark, 6, 2, 0x2D},
                                           FramingCase{kParitySpace, 8, 1, 0x3B}));

TEST_F(ComDriverTest, ModemControl) {
  addCom1();
  open();
  comSetModem(port, true, false);
  EXPECT_EQ(reg(kMcr), kMcrOut2 | kMcrDtr);
  EXPECT_TRUE(t.linkOf().dtr);
  EXPECT_FALSE(t.linkOf().rts);
  // Written past the driver, so its shadow is now out of date. comGetModem must read the register
  // and bring the shadow up to date.
  t.machine->out8(kCom1 + kMcr, kMcrOut2 | kMcrRts);
  bool dtr = true, rts = false;
  comGetModem(port, dtr, rts);
  EXPECT_FALSE(dtr);
  EXPECT_TRUE(rts);
  EXPECT_EQ(port->mcrShadow, kMcrOut2 | kMcrRts);
}

TEST_F(ComDriverTest, OpenSetProgramsLineAndRaisesLinesWithOption40) {
  addCom1();
  comOpenSet(port, 0, 19200, kParityNone, 8, 1, 64, 64, kOptRaiseDtrRts);
  ASSERT_EQ(comStatus(), kComOk);
  // 115200 / 19200 is 6.
  EXPECT_EQ(divisor(), 6);
  EXPECT_EQ(reg(kMcr), kMcrOut2 | kMcrDtr | kMcrRts);
  EXPECT_EQ(port->options, kOptRaiseDtrRts);
  comClose(port);

  comOpenSet(port, 0, 19200, kParityNone, 8, 1, 64, 64, 0);
  ASSERT_EQ(comStatus(), kComOk);
  EXPECT_EQ(reg(kMcr), kMcrOut2);
}

// The speed 50 is below the lowest, 110, and is refused after the port has been opened. The open
// then has to be undone completely: vector, table entry, interrupt slot and IRQ mask. The caller
// still gets the speed error as the status, not the result of the undoing.
TEST_F(ComDriverTest, OpenSetWithABadSpeedUndoesTheOpen) {
  addCom1();
  t.machine->setVector(kCom1Vector, sentinelIsr);
  comOpenSet(port, 0, 50, kParityNone, 8, 1, 64, 64, kDefaultOptions);
  EXPECT_EQ(comStatus(), kComBadSpeed);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(t.machine->getVector(kCom1Vector), &sentinelIsr);
  EXPECT_EQ(serialState().portTable[1], nullptr);
  EXPECT_FALSE(serialState().isrBusy[1]);
  EXPECT_NE(t.machine->pic().masterMask() & kIrq4Bit, 0);
}

// ---- receiving ------------------------------------------------------------------

TEST_F(ComDriverTest, OverflowIsReportedOnceWithTheOldestByte) {
  addCom1();
  open(10, 10);
  // Fifteen bytes for a ring of ten: A to J are kept and K to O are lost. A full ring drops the
  // new bytes, not the old ones.
  t.linkOf().send("ABCDEFGHIJKLMNO");
  t.run();
  EXPECT_EQ(port->rxCount, 10);
  EXPECT_EQ(port->rxLost, 5);
  uint8_t c = 0;
  comRead(port, c);
  EXPECT_EQ(c, 'A');
  // The loss is reported with the next byte read, although that byte itself is good. Reading it
  // clears the report, so B comes back with a plain OK.
  EXPECT_EQ(comStatus(), reported(kComBufferFull));
  comRead(port, c);
  EXPECT_EQ(c, 'B');
  EXPECT_EQ(comStatus(), kComOk);
}

struct LineErrorCase {
  const char* name;
  std::vector<pc::RxItem::Kind> items;  // injected back to back
  // Tells which of the injected items survived, since they are numbered from 'a'.
  uint8_t expectedByte;
  uint16_t status;
};
class ComLineErrors : public ComDriverTest, public ::testing::WithParamInterface<LineErrorCase> {};

TEST_P(ComLineErrors, ReportedWithTheByteInPrecedence) {
  // This chip has no FIFO, so it can hold one received byte. A second that arrives before the
  // handler has run overwrites the first and causes the overrun.
  pc::Uart& chip = addCom1(pc::UartType::Uart16450);
  open();
  uint8_t next = 'a';
  // The machine is not run between the items, so the handler cannot fetch the first one in time.
  for (pc::RxItem::Kind kind : GetParam().items) chip.inject({kind, next++});
  t.run();
  uint8_t c = 0;
  comRead(port, c);
  EXPECT_EQ(c, GetParam().expectedByte);
  EXPECT_EQ(comStatus(), GetParam().status);
  // A second read finds nothing, which shows that an item leaves a single byte at most, even after
  // an overrun.
  comRead(port, c);
  EXPECT_EQ(comStatus(), kComNothingToRead);
}

using Kind = pc::RxItem::Kind;
INSTANTIATE_TEST_SUITE_P(
    Kinds, ComLineErrors,
    ::testing::Values(
        LineErrorCase{"Parity", {Kind::ParityError}, 'a', reported(kComParityError)},
        LineErrorCase{"Framing", {Kind::FramingError}, 'a', reported(kComFramingError)},
        LineErrorCase{"Overrun", {Kind::Byte, Kind::Byte}, 'b', reported(kComOverrun)},
        LineErrorCase{
            "OverrunBeatsParity", {Kind::ParityError, Kind::Byte}, 'b', reported(kComOverrun)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComDriverTest, BreakSetsBreakSeenAndIsNotReportedAsSuch) {
  pc::Uart& chip = addCom1();
  open();
  // A break arrives as a zero byte with its own line status bit, so the ring gains a byte that
  // nobody sent as data.
  chip.inject({Kind::Break, 0});
  t.run();
  EXPECT_EQ(port->breakSeen, 1);
  EXPECT_NE(port->lineErrors & kLsrBreak, 0);
  // Preset to something other than 0 so that the zero below must come from the read.
  uint8_t c = 0xAA;
  comRead(port, c);
  EXPECT_EQ(c, 0);
  EXPECT_NE(port->lineErrors & kLsrBreak, 0) << "comRead clears only bits 3..1";
}

TEST_F(ComDriverTest, PeekCountsRoundTheRing) {
  addCom1();
  open(10, 10);
  t.linkOf().send("01234567");
  t.run();
  uint8_t c = 0;
  // Eight bytes in, six out and six more in: 14 have gone through a ring of 10, so '6' to '9' lie
  // at its end and "abcd" at its start.
  for (int i = 0; i < 6; ++i) comRead(port, c);
  t.linkOf().send("89abcd");
  t.run();
  ASSERT_EQ(port->rxCount, 8);
  // Positions count from 1 at the oldest byte, so 8 is the newest here and lies past the wrap. 0
  // is a bad argument, and 9 is beyond what is stored. Peeking takes nothing out.
  comPeek(port, c, 1);
  EXPECT_EQ(c, '6');
  comPeek(port, c, 8);
  EXPECT_EQ(c, 'd');
  EXPECT_EQ(port->rxCount, 8);
  comPeek(port, c, 9);
  EXPECT_EQ(c, 0xFF);
  EXPECT_EQ(comStatus(), kComNothingToRead);
  comPeek(port, c, 0);
  EXPECT_EQ(comStatus(), kComBadArgument);
  EXPECT_EQ(readAll(), "6789abcd");
}

TEST_F(ComDriverTest, SlaveIrqIsAcknowledgedOnBothControllers) {
  t.addUart(pc::UartType::Uart16550A, kCom1, 10);
  // A base of 0 leaves the table's address as it is, so the chip is still found at COM1's. IRQ 10
  // is input 2 of the slave, which gives vector 0x70 + 2.
  comSetPortTable(0, 0, 10, 0x72);
  open();
  EXPECT_NE(port->options & kOptSlavePic, 0);
  EXPECT_EQ(t.machine->pic().slaveMask() & (1 << 2), 0);
  // The slave reaches the processor through the master's cascade input, so that one has to be open
  // as well.
  EXPECT_EQ(t.machine->pic().masterMask() & (1 << pc::Pic::kCascadeIrq), 0);
  t.linkOf().send("slave");
  t.run();
  EXPECT_EQ(readAll(), "slave");
  // Both controllers need their end of interrupt. If either were missed, a bit would remain in
  // service here.
  EXPECT_EQ(t.machine->pic().inService(pc::PicUnit::Slave), 0);
  EXPECT_EQ(t.machine->pic().inService(pc::PicUnit::Master), 0);
  comClose(port);
  EXPECT_NE(t.machine->pic().slaveMask() & (1 << 2), 0);
}

// ---- sending ----------------------------------------------------------------------

TEST_F(ComDriverTest, BackPressureQueuesAndTheInterruptDrains) {
  addCom1(pc::UartType::Uart16450);
  open(16, 16);
  // The peer takes nothing, so the chip keeps what it has been given and the rest stays in the
  // ring with the transmit-empty interrupt armed.
  t.linkOf().txCapacity = 0;
  writeAll("abcdef");
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "");
  EXPECT_GT(port->txCount, 0);
  EXPECT_EQ(port->thrArmed, 1);
  // No driver call follows this line. The chip's own interrupt has to empty the ring and then
  // disarm itself.
  t.linkOf().txCapacity = SIZE_MAX;
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "abcdef");
  EXPECT_EQ(port->txCount, 0);
  EXPECT_EQ(port->thrArmed, 0);
}

// ---- a run of ring passes in one step -----------------------------------------

// What a pass through the empty ring could change, short of the ring's
// positions: the chip, both controllers and the driver's flags.
struct PassState {
  // Filled in a fixed order by state() and only compared as a whole, so the places need no names.
  std::vector<int> values;
  bool operator==(const PassState&) const = default;
};

constexpr int kSlaveIrq = 10;
constexpr uint8_t kSlaveVector = 0x72;

class ComWriteRunTest : public ComDriverTest {
 protected:
  // Has to run before anything uses chip. For an IRQ other than COM1's own the port table is
  // changed first; base 0 keeps the address.
  void openOn(pc::UartType type, int irq) {
    chip = &t.addUart(type, kCom1, irq);
    if (irq != kCom1Irq) comSetPortTable(0, 0, static_cast<uint8_t>(irq), kSlaveVector);
    open(16, 16);
    comWrite(port, '>');  // one ordinary pass, which leaves the ring as a run finds it
  }
  PassState state() {
    pc::Pic& pic = t.machine->pic();
    // A braced list is evaluated from left to right, so the registers are read in the same order
    // each time. That matters because reading IIR, LSR or MSR can itself change what the chip
    // shows next.
    return {{reg(kIer), reg(kIir), reg(kLcr), reg(kMcr), reg(kLsr), reg(kMsr), chip->irqLine(),
             pic.inService(pc::PicUnit::Master), pic.inService(pc::PicUnit::Slave),
             pic.requests(pc::PicUnit::Master), pic.requests(pc::PicUnit::Slave), port->txCount,
             port->txIdle, port->thrArmed, port->txHeld, port->lineErrors, port->modemStatus,
             comStatus(), t.machine->interruptFlag()}};
  }
  // Calls the form that takes a port reference and raw bytes. The answer is how many bytes were
  // sent, and the caller still has to deal with the others.
  size_t run(std::string_view bytes) {
    return comWriteRun(*port, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Copies the whole buffer from its first byte, with places already sent, so two rings can be
  // compared byte for byte.
  std::string ring() const {
    return std::string(reinterpret_cast<const char*>(port->txBuffer), port->txSize);
  }

  pc::Uart* chip = nullptr;
};

struct RunOn {
  pc::UartType type;
  int irq;
};

class ComWriteRunOn : public ComWriteRunTest, public ::testing::WithParamInterface<RunOn> {};

// Sends four bytes one by one, puts the ring back to where they began and sends four others in one
// run. Chip, controllers, flags and ring positions must then agree with those after the single
// writes.
TEST_P(ComWriteRunOn, SendsWhatComWriteWouldAndLeavesTheSameState) {
  openOn(GetParam().type, GetParam().irq);
  const PassState before = state();
  writeAll("abcd");
  const PassState afterPasses = state();
  EXPECT_EQ(afterPasses, before) << "a pass through the empty ring is a fixed point";
  const std::string ringAfterPasses = ring();

  // A run of the same length from the same ring position.
  port->txHead = port->txTail = port->txBuffer + 1;
  port->lineErrors = 0;  // the handler's line status read notes THRE again
  EXPECT_EQ(run("efgh"), 4u);
  EXPECT_EQ(state(), afterPasses);
  EXPECT_EQ(t.linkOf().fromChip, ">abcdefgh");
  // The opening '>' used place 0, so four bytes from place 1 end with the head at place 5. An
  // empty ring has head and tail at the same place.
  EXPECT_EQ(port->txHead, port->txBuffer + 5);
  EXPECT_EQ(port->txTail, port->txHead);
  EXPECT_EQ(ring().substr(1, 4), "efgh");
  EXPECT_EQ(ringAfterPasses.substr(1, 4), "abcd");
}

INSTANTIATE_TEST_SUITE_P(ChipsAndControllers, ComWriteRunOn,
                         ::testing::Values(RunOn{pc::UartType::Uart8250B, kCom1Irq},
                                           RunOn{pc::UartType::Uart16450, kCom1Irq},
                                           RunOn{pc::UartType::Uart16550, kCom1Irq},
                                           RunOn{pc::UartType::Uart16550A, kCom1Irq},
                                           RunOn{pc::UartType::Uart16550A, kSlaveIrq}));

TEST_F(ComWriteRunTest, WrapsRoundTheRing) {
  openOn(pc::UartType::Uart16550A, kCom1Irq);
  // Moving both pointers together is allowed because the ring is empty. Two places are left before
  // the end, so 'w' and 'x' go there and 'y' and 'z' to the start.
  port->txHead = port->txTail = port->txEnd - 2;
  EXPECT_EQ(run("wxyz"), 4u);
  EXPECT_EQ(port->txHead, port->txBuffer + 2);
  EXPECT_EQ(ring().substr(0, 2), "yz");
  EXPECT_EQ(ring().substr(port->txSize - 2), "wx");
  EXPECT_EQ(t.linkOf().fromChip, ">wxyz");
}

// Runs shorter and longer than the ring leave it, byte for byte, as the
// passes of the same bytes from the same place do.
TEST_F(ComWriteRunTest, LeavesTheRingAsItsPassesDo) {
  openOn(pc::UartType::Uart16550A, kCom1Irq);
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  // The ring holds 16 bytes, so the lengths lie below it, at it, one above it and past two full
  // rounds. With 17 bytes from place 0, the last one, 'g', lands on the '0' in place 0.
  for (size_t length : {size_t{1}, size_t{11}, size_t{16}, size_t{17}, size_t{39}, size_t{46}}) {
    for (size_t start : {size_t{0}, size_t{5}, size_t{15}}) {
      const std::string text = bytes.substr(0, length);
      auto startAt = [&] {
        // The filler makes places that were not written comparable too, so a run that touches one
        // too many or too few is noticed.
        std::fill(port->txBuffer, port->txEnd, '.');
        port->txHead = port->txTail = port->txBuffer + start;
      };
      startAt();
      writeAll(text);
      const std::string byPasses = ring();
      const uint8_t* headByPasses = port->txHead;
      // The run has to begin from the same filler and the same place as the single writes, or the
      // two rings could not be compared.
      startAt();
      EXPECT_EQ(run(text), length);
      EXPECT_EQ(ring(), byPasses) << length << " bytes from " << start;
      EXPECT_EQ(port->txHead, headByPasses);
      EXPECT_EQ(port->txTail, port->txHead);
    }
  }
}

// What a case changes before the run: the machine, the open port, its chip.
struct RunCase {
  const char* what;
  void (*change)(SerialTestMachine&, ComPort&, pc::Uart&);
  // How many of the four bytes the run may send after the change.
  size_t sent;
};

class ComWriteRunStops : public ComWriteRunTest, public ::testing::WithParamInterface<RunCase> {};

// Whatever would make a pass change something sends nothing (or stops
// where the peer stops taking); those bytes go the ordinary way.
TEST_P(ComWriteRunStops, WhereAPassWouldChangeSomething) {
  openOn(pc::UartType::Uart16550A, kCom1Irq);
  GetParam().change(t, *port, *chip);
  // Taken after the change, because a change may itself make the chip send something.
  const std::string before = t.linkOf().fromChip;
  EXPECT_EQ(run("3456"), GetParam().sent);
  EXPECT_EQ(t.linkOf().fromChip, before + std::string("3456").substr(0, GetParam().sent));
  // One case leaves interrupts off; they are turned on again before TearDown closes the port.
  t.machine->sti();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComWriteRunStops,
    ::testing::Values(
        RunCase{"NothingChanged", [](SerialTestMachine&, ComPort&, pc::Uart&) {}, 4},
        RunCase{"PeerTakesTwoMore",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) { t.linkOf().txCapacity = 2; }, 2},
        RunCase{"PeerTakesNone",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) { t.linkOf().txCapacity = 0; }, 0},
        RunCase{"ByteQueuedInTheRing",
                [](SerialTestMachine& t, ComPort& p, pc::Uart&) {
                  // With a peer that takes nothing, two of the three bytes stay in the chip and
                  // the third waits in the ring.
                  t.linkOf().txCapacity = 0;
                  for (uint8_t c : {'1', '2', '3'}) comWrite(&p, c);
                  // The peer takes bytes again, so the byte in the ring is what stops the run.
                  // Sending past it would change the order.
                  t.linkOf().txCapacity = SIZE_MAX;
                },
                0},
        RunCase{"InterruptsOff",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) { t.machine->cli(); }, 0},
        RunCase{"IrqMasked",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) {
                  // Masks all eight inputs of the master, so the interrupt that belongs to an
                  // ordinary write could not be delivered.
                  t.machine->out8(pc::kPicMasterData, 0xFF);
                },
                0},
        RunCase{"AnotherIrqWaiting",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) {
                  // Opens all inputs first, so that the IRQ raised next is really waiting and not
                  // just masked.
                  t.machine->out8(pc::kPicMasterData, 0);
                  t.machine->setIrqLine(kCom1Irq - 1, true);  // not yet delivered
                },
                0},
        RunCase{"AnotherHandlerOnTheVector",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) {
                  // The chip's interrupt would now go to another handler, which a run in one step
                  // would pass by.
                  t.machine->setVector(kCom1Vector, sentinelIsr);
                },
                0},
        RunCase{"Out2Closed",
                [](SerialTestMachine& t, ComPort&, pc::Uart&) { t.machine->out8(kCom1 + kMcr, 0); },
                0},
        RunCase{"PeersXoff",
                [](SerialTestMachine&, ComPort& p, pc::Uart&) {
                  // An XOFF counts only while the port obeys the peer, so both fields are set.
                  p.swFlow = kSwFlowObeyPeer;
                  p.xoffReceived = 1;
                },
                0},
        RunCase{"CtsHeldLow",
                [](SerialTestMachine&, ComPort& p, pc::Uart&) {
                  // hwMask names the modem bits that matter and hwExpect the value they must have.
                  // With modemStatus at 0, CTS is missing and sending is held.
                  p.hwMask = kMsrCts;
                  p.hwExpect = kMsrCts;
                  p.modemStatus = 0;
                },
                0},
        RunCase{"ReceivedByteWaiting",
                [](SerialTestMachine&, ComPort&, pc::Uart& chip) {
                  chip.inject({pc::RxItem::Kind::Byte, 'r'});  // its IRQ not yet delivered
                },
                0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ComWriteRunTest, OnlyTheUartDriversOwnProceduresRunInOneStep) {
  openOn(pc::UartType::Uart16550A, kCom1Irq);
  EXPECT_EQ(comWriteRun(port, "ab"), 2u);
  EXPECT_EQ(comWriteRun(nullptr, "ab"), 0u);
  // Puts another procedure in the driver's place. A run must then send nothing itself, since it
  // would go round the replacement; the 0 leaves all bytes to the caller.
  comDriver().comWrite = [](ComPort*, uint8_t) {};
  EXPECT_EQ(comWriteRun(port, "cd"), 0u);
  EXPECT_EQ(t.linkOf().fromChip, ">ab");
}

TEST_F(ComDriverTest, MainLineCallsKeepTheCallersInterruptFlag) {
  addCom1(pc::UartType::Uart16450);
  open();
  t.machine->cli();
  writeAll("abc");
  t.linkOf().send("z");
  // Interrupts are off, so this delivers nothing: the received byte stays out of the ring, and the
  // two queued bytes are not sent.
  t.machine->servicePoint();
  EXPECT_FALSE(t.machine->interruptFlag()) << "no call may turn interrupts on";
  EXPECT_EQ(t.linkOf().fromChip, "a") << "the handler that sends the rest has not run";
  EXPECT_FALSE(comRxReady(port));
  // The requests have been waiting in the meantime and are served once interrupts are allowed
  // again.
  t.machine->sti();
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "abc");
  EXPECT_EQ(readAll(), "z");
  EXPECT_TRUE(t.machine->interruptFlag());
}

TEST_F(ComDriverTest, FullTransmitRingDropsAndReports) {
  addCom1();
  open(16, 10);
  t.linkOf().txCapacity = 0;
  writeAll(std::string(12, 'x'));  // two reach the chip, ten fill the ring
  EXPECT_EQ(port->txCount, 10);
  // Using the last free place is no error. The byte after it is the first to be dropped and
  // reported.
  EXPECT_EQ(comStatus(), kComOk);
  EXPECT_FALSE(comTxReady(port));
  comWrite(port, 'y');
  EXPECT_EQ(comStatus(), reported(kComBufferFull));
  EXPECT_EQ(port->txCount, 10);
  t.linkOf().txCapacity = SIZE_MAX;
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, std::string(12, 'x'));
}

TEST_F(ComDriverTest, UnbufferedWritesGoStraightToTheChip) {
  addCom1(pc::UartType::Uart16450);
  open();
  // Takes the ring out of the path, so a write succeeds only while the chip itself has room.
  port->buffered = 0;
  comWrite(port, 'a');
  EXPECT_EQ(comStatus(), kComOk);
  EXPECT_EQ(t.linkOf().fromChip, "a");
  t.linkOf().txCapacity = 0;
  comWrite(port, 'b');  // into the shift register
  comWrite(port, 'c');  // into the holding register
  // With the peer taking nothing, the chip's two places are now full and 'd' has nowhere to go.
  comWrite(port, 'd');
  EXPECT_EQ(comStatus(), reported(kComBufferFull));
  EXPECT_FALSE(comTxReady(port));
}

TEST_F(ComDriverTest, KickOnAnEmptyRingSendsNothing) {
  addCom1();
  open();
  // Starts sending by hand. With nothing queued it must not send an old byte still lying in the
  // buffer.
  comTxKick(port);
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "");
  EXPECT_EQ(port->txCount, 0);
}

TEST_F(ComDriverTest, BreakSendsANulWithTheBreakBitAndRestoresLineControl) {
  addCom1();
  open();
  comSetLine(port, 9600, kParityNone, 8, 1);
  comBreak(port);
  // Built by count because a "\0" literal would turn into an empty string.
  EXPECT_EQ(t.linkOf().fromChip, std::string(1, '\0'));
  EXPECT_EQ(reg(kLcr), 0x03);
}

TEST_F(ComDriverTest, CountsAndPurge) {
  addCom1();
  // The two sizes differ so that receive and transmit counts given in the wrong order would show.
  open(20, 30);
  t.linkOf().send("12345");
  t.run();
  t.linkOf().txCapacity = 0;
  writeAll("abcdefg");
  uint16_t rxFree = 0, txFree = 0, rxUsed = 0, txUsed = 0;
  comCounts(port, rxFree, txFree, rxUsed, txUsed);
  EXPECT_EQ(rxUsed, 5);
  EXPECT_EQ(rxFree, 15);
  EXPECT_EQ(txUsed, 5);  // two bytes are in the chip
  EXPECT_EQ(txFree, 25);
  // Empties the rings but not the chip, which is why "ab" still goes out once the peer takes bytes
  // again.
  comPurge(port, true, true);
  EXPECT_FALSE(comRxReady(port));
  EXPECT_EQ(port->txCount, 0);
  t.linkOf().txCapacity = SIZE_MAX;
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "ab");
}

// ---- flow control -------------------------------------------------------------

TEST_F(ComDriverTest, XoffFromThePeerHoldsSendingUntilXon) {
  addCom1();
  open();
  // Thresholds of 0 are accepted because the port only obeys the peer and never has to stop it.
  comSetSwFlow(port, true, 0, 0, kSwFlowObeyPeer);
  ASSERT_EQ(comStatus(), kComOk);
  t.linkOf().send("\x13");
  t.run();
  EXPECT_EQ(port->rxCount, 0) << "XOFF is not stored";
  // State 2 means the peer has stopped us; 1 is flow control on with nothing held, and 0 is off.
  EXPECT_EQ(comSwFlowState(port), 2);
  writeAll("held");
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "");
  EXPECT_EQ(port->txHeld, kTxHeldByXoff);
  t.linkOf().send("\x11");
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "held");
  EXPECT_EQ(comSwFlowState(port), 1);
  EXPECT_EQ(port->rxCount, 0);
}

TEST_F(ComDriverTest, XoffWithoutFlowControlIsAByte) {
  addCom1();
  open();
  t.linkOf().send("\x13");
  t.run();
  writeAll("go");
  t.run();
  EXPECT_EQ(readAll(), "\x13");
  EXPECT_EQ(t.linkOf().fromChip, "go");
  EXPECT_EQ(comSwFlowState(port), 0);
}

TEST_F(ComDriverTest, ResumeThroughSetFlowChars) {
  addCom1();
  open();
  comSetSwFlow(port, true, 0, 0, kSwFlowObeyPeer);
  t.linkOf().send("\x13");
  t.run();
  writeAll("xy");
  // The last argument lifts the hold left by the XOFF, so the queued bytes go out although no XON
  // has arrived.
  comSetFlowChars(port, 'Q', 'S', true);
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "xy");
  EXPECT_EQ(port->xonChar, 'Q');
  EXPECT_EQ(port->xoffChar, 'S');
  comSetFlowChars(port, 'Z', 'Z', false);
  EXPECT_EQ(port->xonChar, 'Q') << "equal characters are not taken";
}

TEST_F(ComDriverTest, PacingThePeerSendsXoffAndXon) {
  addCom1();
  open(20, 20);
  // The stop level must be passed, not just reached: the 12th byte sends nothing, the 13th sends
  // XOFF. In the same way XON waits until the count is below 10, which takes four reads from 13.
  comSetSwFlow(port, true, 12, 10, kSwFlowPacePeer);
  ASSERT_EQ(comStatus(), kComOk);
  t.linkOf().send(std::string(12, 'r'));
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "");
  t.linkOf().send("r");
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "\x13");
  EXPECT_EQ(comSwFlowState(port), 3);
  uint8_t c = 0;
  for (int i = 0; i < 3; ++i) comRead(port, c);
  EXPECT_EQ(t.linkOf().fromChip, "\x13") << "rxCount 10 is not below the resume level";
  comRead(port, c);
  EXPECT_EQ(t.linkOf().fromChip, "\x13\x11");
  EXPECT_EQ(comSwFlowState(port), 1);
}

TEST_F(ComDriverTest, FlowThresholdsAreChecked) {
  addCom1();
  open(20, 20);
  struct Case {
    uint16_t stopAt, resumeAt;
  };
  // Each pair breaks a rule for a ring of 20: levels below 10, a stop level above the ring size, a
  // resume level above the stop level, and a resume level below 10 with a valid stop level.
  for (Case c : {Case{9, 9}, Case{21, 10}, Case{12, 13}, Case{12, 9}}) {
    comSetSwFlow(port, true, c.stopAt, c.resumeAt, kSwFlowPacePeer);
    EXPECT_EQ(comStatus(), kComBadThresholds);
    comSetHwFlow(port, true, c.stopAt, c.resumeAt, kHwFlowRts);
    EXPECT_EQ(comStatus(), kComBadThresholds);
  }
  comSetSwFlow(port, true, 0, 0, kSwFlowObeyPeer);
  EXPECT_EQ(comStatus(), kComOk) << "thresholds matter only when pacing the peer";
  // The thresholds are valid here; it is the empty choice of lines that is refused.
  comSetHwFlow(port, true, 20, 10, 0);
  EXPECT_EQ(comStatus(), kComBadArgument);
  comSetHwFlow(port, true, 20, 10, kHwFlowCts);
  EXPECT_EQ(comStatus(), kComOk);
}

TEST_F(ComDriverTest, CtsLowHoldsSending) {
  addCom1();
  open();
  comSetHwFlow(port, true, 10, 10, kHwFlowCts);
  t.linkOf().lines.cts = false;
  t.run();
  writeAll("wait");
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "");
  EXPECT_EQ(comHwFlowState(port), 2);
  // No driver call follows. The change on the line raises a modem status interrupt, and the
  // handler starts sending again.
  t.linkOf().lines.cts = true;
  t.run();
  EXPECT_EQ(t.linkOf().fromChip, "wait");
  EXPECT_EQ(comHwFlowState(port), 1);
}

TEST_F(ComDriverTest, ReceiveFlowLowersRtsAndRaisesItAgain) {
  addCom1();
  open(20, 20);
  // Both lines start high, so the checks can tell the one that flow control lowers from the one it
  // must leave alone.
  comSetModem(port, true, true);
  comSetHwFlow(port, true, 10, 10, kHwFlowRts);
  t.linkOf().send(std::string(10, 'r'));
  t.run();
  EXPECT_TRUE(t.linkOf().rts);
  t.linkOf().send("r");
  t.run();
  EXPECT_FALSE(t.linkOf().rts);
  EXPECT_TRUE(t.linkOf().dtr);
  EXPECT_EQ(comHwFlowState(port), 3);
  uint8_t c = 0;
  // Eleven bytes less one is 10, which is not yet below the resume level, so RTS stays low until
  // the second read.
  comRead(port, c);
  EXPECT_FALSE(t.linkOf().rts);
  comRead(port, c);
  EXPECT_TRUE(t.linkOf().rts);
  EXPECT_EQ(comHwFlowState(port), 1);
}

TEST_F(ComDriverTest, PurgeReleasesHeldReceiveLinesAndSendsXon) {
  addCom1();
  open(20, 20);
  comSetModem(port, false, true);
  comSetHwFlow(port, true, 10, 10, kHwFlowRts);
  comSetSwFlow(port, true, 10, 10, kSwFlowPacePeer);
  // One byte over the level of 10, which sets off both kinds of flow control: RTS goes low and
  // XOFF is sent.
  t.linkOf().send(std::string(11, 'r'));
  t.run();
  EXPECT_FALSE(t.linkOf().rts);
  EXPECT_EQ(t.linkOf().fromChip, "\x13");
  // Emptying the receive ring takes the count below both resume levels without a single read, so
  // the purge itself has to release the peer.
  comPurge(port, true, false);
  t.run();
  EXPECT_TRUE(t.linkOf().rts);
  EXPECT_FALSE(t.linkOf().dtr) << "the line flow control does not own keeps its state";
  EXPECT_EQ(t.linkOf().fromChip, "\x13\x11");
  EXPECT_EQ(port->rxCount, 0);
}

// ---- errors and status --------------------------------------------------------

uint16_t lastSeenCode = 0;
// Records the code it is given and hands back one more, so a test can see whether the changed
// value reaches comStatus().
void recordingErrorProc(void*, uint16_t& code) {
  lastSeenCode = code;
  code = static_cast<uint16_t>(code + 1);
}

TEST_F(ComDriverTest, ErrorProcSeesReportedCodesAndPlainCodesStripThem) {
  addCom1();
  open();
  port->errorProc = recordingErrorProc;
  uint8_t c = 0;
  comRead(port, c);
  EXPECT_EQ(lastSeenCode, reported(kComNothingToRead));
  // For an empty read the procedure sees the reported form, but its added 1 does not show in the
  // status. For the bad speed below, the changed code is kept.
  EXPECT_EQ(comStatus(), kComNothingToRead);
  comSetLine(port, 50, 0, 8, 1);
  EXPECT_EQ(lastSeenCode, kComBadSpeed);
  EXPECT_EQ(comStatus(), kComBadSpeed + 1);
  port->plainCodes = 1;
  comSetLine(port, 50, 0, 8, 1);
  // With plainCodes set, the status is the remainder by kComReported, which takes the reported
  // mark off after the procedure has changed the code.
  EXPECT_EQ(comStatus(), (kComBadSpeed + 1) % kComReported);
}

TEST_F(ComDriverTest, StatusRegistersAndModemStatus) {
  addCom1();
  open();
  EXPECT_EQ(comReadLsr(port), kLsrThre | kLsrTemt);
  EXPECT_EQ(port->lineErrors, kLsrThre | kLsrTemt);
  EXPECT_EQ(comReadMsr(port), kMsrCts | kMsrDsr | kMsrDcd);
  t.linkOf().lines.dcd = false;
  t.run();
  // The DCD bit follows the line down, and its delta bit records that it moved. The chip clears
  // its delta bits when read, so gathering them is the driver's work.
  EXPECT_EQ(comReadMsr(port), kMsrCts | kMsrDsr | kMsrDeltaDcd);
  t.linkOf().lines.dcd = true;
  t.run();
  EXPECT_EQ(comReadMsr(port), kMsrCts | kMsrDsr | kMsrDcd | kMsrDeltaDcd)
      << "delta bits gather until cleared";
}

TEST_F(ComDriverTest, NilPortIsRefused) {
  uint8_t c = 0;
  comRead(nullptr, c);
  EXPECT_EQ(comStatus(), kComBadArgument);
  EXPECT_EQ(c, 0xFF);
  comWrite(nullptr, 'x');
  EXPECT_EQ(comStatus(), kComBadArgument);
  EXPECT_FALSE(comRxReady(nullptr));
  // Closing a null port counts as success, unlike reading or writing through one.
  comClose(port);
  EXPECT_EQ(comStatus(), kComOk);
}

// ---- closing ------------------------------------------------------------------

struct CloseCase {
  const char* name;
  // Taken off the default options before the close; the other fields are what the chip must show
  // afterwards.
  uint16_t clearedOptions;
  uint8_t ier, mcr, lcr;
  uint16_t divisor;
};
class ComCloseOptions : public ComDriverTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ComCloseOptions, RestoresPerOptions) {
  addCom1();
  // The chip as another program left it: 9600 7E1, DTR and RTS up, data interrupt.
  t.machine->out8(kCom1 + kLcr, kLcrDlab);
  t.machine->out8(kCom1 + kDll, 12);
  t.machine->out8(kCom1 + kDlm, 0);
  // 0x1A is 2 for seven data bits, 8 for parity on and 0x10 for even. The open must come after
  // these writes, because it saves the state it finds.
  t.machine->out8(kCom1 + kLcr, 0x1A);
  t.machine->out8(kCom1 + kMcr, kMcrDtr | kMcrRts);
  t.machine->out8(kCom1 + kIer, kIerRxData);
  t.machine->setVector(kCom1Vector, sentinelIsr);
  open();
  // The session's settings differ from the saved ones in each register checked: divisor 2 against
  // 12, line control 0x03 against 0x1A, and DTR alone against both lines. The result therefore
  // shows whose state was kept.
  comSetLine(port, 57600, kParityNone, 8, 1);
  comSetModem(port, true, false);
  comClearOptions(port, GetParam().clearedOptions);
  comClose(port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(reg(kIer), GetParam().ier);
  EXPECT_EQ(reg(kMcr), GetParam().mcr);
  EXPECT_EQ(reg(kLcr), GetParam().lcr);
  EXPECT_EQ(divisor(), GetParam().divisor);
  // The vector, the IRQ mask and both slots are given back whatever the options say.
  EXPECT_EQ(t.machine->getVector(kCom1Vector), &sentinelIsr);
  EXPECT_NE(t.machine->pic().masterMask() & kIrq4Bit, 0);
  EXPECT_EQ(serialState().portTable[1], nullptr);
  EXPECT_FALSE(serialState().isrBusy[1]);
}

// Dropping the lines comes after restoring them, so with both options MCR ends at 0 although the
// saved value had DTR and RTS set. With neither, DTR stays up from the session, but OUT2 and the
// chip's interrupts are still turned off.
INSTANTIATE_TEST_SUITE_P(Options, ComCloseOptions,
                         ::testing::Values(CloseCase{"RestoreThenDrop", 0, kIerRxData, 0, 0x1A, 12},
                                           CloseCase{"RestoreOnly", kOptDropModemLines, kIerRxData,
                                                     kMcrDtr | kMcrRts, 0x1A, 12},
                                           CloseCase{"DropOnly", kOptRestoreUart, 0, 0, 0x03, 2},
                                           CloseCase{"Neither",
                                                     kOptRestoreUart | kOptDropModemLines, 0,
                                                     kMcrDtr, 0x03, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lx::corvane
