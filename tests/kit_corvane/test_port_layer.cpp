// The ComDriver table, the port layer's combined operations and its exit
// procedure.
#include <gtest/gtest.h>

#include "kit_corvane/serial/com_driver.h"
#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/serial_state.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial_test_machine.h"
#include "platform/bios_data.h"
#include "platform/serial/pic.h"

namespace lx::corvane {
namespace {

using namespace pc::uart;
using testing::SerialTestMachine;

// Follows the serial layer through three stages: the driver table while it holds stubs, operations
// on one open port, and the closing of ports at program end. Written bytes go into the port's send
// ring, then through the simulated chip to an in-memory link; setting the link's txCapacity to 0
// holds them back. Results come through one shared status, so it has to be read before another
// call replaces it. The chips are added first, then startCorvaneSerial runs, and only then is a
// port opened.
constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
constexpr uint8_t kCom1Vector = 0x0C;
constexpr uint8_t kCom2Vector = 0x0B;

// Two separate handlers, so that a vector restored to the wrong slot shows up as the wrong
// address.
void sentinelIsr() {}
void otherSentinelIsr() {}

// ---- the table before the driver fills it ------------------------------------

TEST(ComDriverStubs, EverySlotButReportErrorSays8905) {
  SerialTestMachine t;
  SerialState& s = serialStateOf(*t.machine);
  // Starts the port layer alone; startCorvaneSerial would put the real driver into the table.
  portLayerStart(s);
  ComDriver& d = s.driver;
  EXPECT_EQ(d.comReportError, nullptr);

  ComPort* port = nullptr;
  ComPort dummy;
  UartState state;
  uint32_t speed = 0;
  uint8_t b = 0;
  bool x = false, y = false;
  uint16_t w1 = 0, w2 = 0, w3 = 0, w4 = 0;
  // Each call, one per slot, must leave 8905 and do nothing else.
  auto expectStub = [&](const char* slot) {
    EXPECT_EQ(s.comStatus, kComNotSupported) << slot;
    // Cleared after each check, so that a stub which sets no status cannot pass on the 8905 left
    // by the one before.
    s.comStatus = kComOk;
  };
  d.comOpenSet(port, 0, 9600, 0, 8, 1, 64, 64, 0);
  expectStub("comOpenSet");
  d.comOpen(port, 0, 64, 64);
  expectStub("comOpen");
  d.comClose(port);
  expectStub("comClose");
  d.comSetLine(&dummy, 9600, 0, 8, 1);
  expectStub("comSetLine");
  d.comGetLine(&dummy, speed, b, b, b, true);
  expectStub("comGetLine");
  d.comSetModem(&dummy, true, true);
  expectStub("comSetModem");
  d.comGetModem(&dummy, x, y);
  expectStub("comGetModem");
  d.comRead(&dummy, b);
  expectStub("comRead");
  d.comPeek(&dummy, b, 1);
  expectStub("comPeek");
  d.comWrite(&dummy, 'a');
  expectStub("comWrite");
  d.comTxKick(&dummy);
  expectStub("comTxKick");
  // Stubs with a result answer false or 0, so a caller that polls sees a port that is never ready.
  EXPECT_FALSE(d.comRxReady(&dummy));
  expectStub("comRxReady");
  EXPECT_FALSE(d.comTxReady(&dummy));
  expectStub("comTxReady");
  d.comBreak(&dummy);
  expectStub("comBreak");
  d.comHook(&dummy, true);
  expectStub("comHook");
  d.comUnhook(&dummy, true);
  expectStub("comUnhook");
  d.comSaveUart(&dummy, state);
  expectStub("comSaveUart");
  d.comRestoreUart(&dummy, state);
  expectStub("comRestoreUart");
  EXPECT_EQ(d.comReadLsr(&dummy), 0);
  expectStub("comReadLsr");
  EXPECT_EQ(d.comReadMsr(&dummy), 0);
  expectStub("comReadMsr");
  d.comSetHwFlow(&dummy, true, 10, 10, 1);
  expectStub("comSetHwFlow");
  EXPECT_EQ(d.comHwFlowState(&dummy), 0);
  expectStub("comHwFlowState");
  d.comSetSwFlow(&dummy, true, 10, 10, 1);
  expectStub("comSetSwFlow");
  EXPECT_EQ(d.comSwFlowState(&dummy), 0);
  expectStub("comSwFlowState");
  d.comSetFlowChars(&dummy, 1, 2, true);
  expectStub("comSetFlowChars");
  d.comCounts(&dummy, w1, w2, w3, w4);
  expectStub("comCounts");
  d.comPurge(&dummy, true, true);
  expectStub("comPurge");
  d.comSetPortTable(0, 0x2E0, 5, 0x0D);
  expectStub("comSetPortTable");
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(s.tables.comBase[0], kCom1) << "a stub changes nothing";
}

TEST(ComDriverStubs, DriverStartReplacesEverySlot) {
  SerialTestMachine t;
  startCorvaneSerial();
  ComDriver& d = comDriver();
  EXPECT_EQ(d.comOpen, &comOpen);
  EXPECT_EQ(d.comReportError, &comReportError);
  EXPECT_EQ(d.comSetPortTable, &comSetPortTable);
  ComPort* port = nullptr;
  // This machine has no chip, so the real open fails with kComNoUart where a stub would leave
  // kComNotSupported.
  d.comOpen(port, 0, 64, 64);
  EXPECT_EQ(comStatus(), kComNoUart) << "the driver, not a stub, answered";
  // Slots count from 1; entry 0 is not looked at.
  for (uint8_t k = 1; k <= kIsrSlots; ++k) {
    EXPECT_NE(serialState().isrEntry[k], nullptr);
    EXPECT_FALSE(serialState().isrBusy[k]);
  }
}

// ---- port operations -----------------------------------------------------------

class PortLayerTest : public ::testing::Test {
 protected:
  // Opens the port with a receive ring of 64 and a send ring of 32 bytes; the different sizes show
  // which one comTxFree reports.
  void SetUp() override {
    t.addUart(pc::UartType::Uart16550A, kCom1, 4);
    startCorvaneSerial();
    comDriver().comOpen(port, 0, 64, 32);
    ASSERT_EQ(comStatus(), kComOk);
  }
  // port is still null if the open failed. Otherwise it is closed here, while the machine t still
  // exists.
  void TearDown() override {
    if (port) comDriver().comClose(port);
  }
  uint8_t mcr() { return t.reg(kCom1, kMcr); }
  pc::MemoryLink& link() { return t.linkOf(); }

  SerialTestMachine t;
  ComPort* port = nullptr;
};

TEST_F(PortLayerTest, TxFreeFollowsTheRing) {
  EXPECT_EQ(comTxFree(port), 32);
  link().txCapacity = 0;
  for (char c : std::string("abcde")) comDriver().comWrite(port, static_cast<uint8_t>(c));
  // Five bytes written less two in the chip leave three in the ring: 32 - 3 = 29.
  EXPECT_EQ(comTxFree(port), 29);  // two bytes are in the chip
}

TEST_F(PortLayerTest, WaitDrainedWithNothingQueuedReturnsAtOnce) {
  comWaitDrained(port, 0);
  EXPECT_EQ(comStatus(), kComOk);
}

TEST_F(PortLayerTest, WaitDrainedLetsTheHandlerSend) {
  link().txCapacity = 0;
  for (char c : std::string("drain me")) comDriver().comWrite(port, static_cast<uint8_t>(c));
  // The link takes bytes again only after all of them are queued, so what was held back has to go
  // out during the wait itself.
  link().txCapacity = SIZE_MAX;
  comWaitDrained(port, 18);
  EXPECT_EQ(comStatus(), kComOk);
  EXPECT_EQ(port->txCount, 0);
  EXPECT_EQ(link().fromChip, "drain me");
}

// Abort functions are plain functions; these reach the test's clock
// through the current machine.
bool tickAndGoOn() {
  // 55 ms is just over one BIOS tick (about 54.9 ms), so each call lets about one tick pass. The
  // cast needs a machine that was built on a ManualClock.
  static_cast<pc::ManualClock&>(pc::machine().clock()).advanceMs(55);
  return false;
}
bool giveUp() {
  return true;
}

TEST_F(PortLayerTest, WaitDrainedTimesOutAndKeepsTheBytes) {
  link().txCapacity = 0;
  for (char c : std::string("stuck")) comDriver().comWrite(port, static_cast<uint8_t>(c));
  // Read after the writes, when the chip has already taken its share, so the count can be compared
  // exactly after the timeout.
  uint16_t queued = port->txCount;
  // The wait calls this function while it loops, and that is what moves the clock towards the
  // limit.
  port->abortFunc = tickAndGoOn;
  uint32_t before = t.machine->biosTicks();
  comWaitDrained(port, 5);
  EXPECT_EQ(comStatus(), reported(kComTimeout));
  EXPECT_EQ(port->txCount, queued);
  uint32_t waited = t.machine->biosTicks() - before;
  // More than 5 ticks have to pass, so the sixth is the earliest end. The 55 ms steps are slightly
  // longer than a tick and may now and then cross two, hence the allowance for a seventh.
  EXPECT_GE(waited, 6u);
  EXPECT_LE(waited, 7u);
}

TEST_F(PortLayerTest, WaitDrainedEndsWhenTheAbortFunctionSaysSo) {
  link().txCapacity = 0;
  for (char c : std::string("stuck")) comDriver().comWrite(port, static_cast<uint8_t>(c));
  port->abortFunc = giveUp;
  // With plainCodes set the status is the bare code; the timeout test above leaves it alone and
  // has to compare with reported().
  port->plainCodes = 1;
  comWaitDrained(port, 100);
  EXPECT_EQ(comStatus(), kComAborted);
  EXPECT_GT(port->txCount, 0);
}

TEST_F(PortLayerTest, DtrOffKeepsRtsAndOut2) {
  // Both lines go up first, so that lowering one can show that the other is kept.
  comDriver().comSetModem(port, true, true);
  comSetDtr(port, false);
  // On a PC, OUT2 lets the chip's interrupt through to the controller, so losing it here would
  // silence the port.
  EXPECT_EQ(mcr(), kMcrOut2 | kMcrRts);
  EXPECT_FALSE(link().dtr);
  EXPECT_TRUE(link().rts);
  EXPECT_EQ(link().hangUps, 1);
  comSetRts(port, false);
  EXPECT_EQ(mcr(), kMcrOut2);
  comSetDtr(port, true);
  EXPECT_EQ(mcr(), kMcrOut2 | kMcrDtr);
}

TEST_F(PortLayerTest, CarrierFollowsModemStatusInterrupts) {
  EXPECT_TRUE(comCarrier(port));
  link().lines.dcd = false;
  // Gives the modem status interrupt a chance to run; comCarrier answers from what the handler has
  // stored.
  t.run();
  EXPECT_FALSE(comCarrier(port));
  EXPECT_EQ(comModemBits(port, 0xFF) & kMsrDeltaDcd, kMsrDeltaDcd) << "kept by keepMask FFh";
  // The mask applies after the bits are returned: this call still reports the carrier change and
  // then drops it, so the next read shows only CTS and DSR.
  EXPECT_EQ(comModemBits(port, static_cast<uint8_t>(~kMsrDeltaMask)),
            kMsrCts | kMsrDsr | kMsrDeltaDcd);
  EXPECT_EQ(comModemBits(port, 0xFF), kMsrCts | kMsrDsr);
  link().lines.dcd = true;
  t.run();
  EXPECT_TRUE(comCarrier(port));
}

TEST_F(PortLayerTest, ClearOptionsNeverClearsTheControllerBit) {
  comClearOptions(port, 0xFFFF);
  EXPECT_EQ(port->options, 0);
  // The slave controller bit is not among the defaults, so it is added by hand to show that it
  // survives a mask of FFFFh.
  port->options = kDefaultOptions | kOptSlavePic;
  comClearOptions(port, 0xFFFF);
  EXPECT_EQ(port->options, kOptSlavePic);
  port->options = kDefaultOptions;
  comClearOptions(port, kOptRestoreUart);
  EXPECT_EQ(port->options, kDefaultOptions & ~kOptRestoreUart);
}

TEST_F(PortLayerTest, NilPortIsSafe) {
  // Without a port the queries answer false or 0, and the wait reports a bad argument instead of
  // looping.
  EXPECT_FALSE(comCarrier(nullptr));
  comWaitDrained(nullptr, 5);
  EXPECT_EQ(comStatus(), kComBadArgument);
  comSetDtr(nullptr, true);
  EXPECT_EQ(comModemBits(nullptr, 0), 0);
}

// ---- program end ------------------------------------------------------------------

class ExitProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.addUart(pc::UartType::Uart16550A, kCom1, 4);
    t.addUart(pc::UartType::Uart16450, kCom2, 3);
    // The vectors get their owners before the ports are opened, since opening saves whatever it
    // finds there for the close to put back.
    t.machine->setVector(kCom1Vector, sentinelIsr);
    t.machine->setVector(kCom2Vector, otherSentinelIsr);
    startCorvaneSerial();
    comDriver().comOpen(com1, 0, 64, 64);
    comDriver().comOpen(com2, 1, 64, 64);
    ASSERT_NE(com1, nullptr);
    ASSERT_NE(com2, nullptr);
    // Proves that opening replaced the vector; otherwise the later checks would pass with nothing
    // restored.
    ASSERT_NE(t.machine->getVector(kCom1Vector), &sentinelIsr);
  }
  void expectAllClosed() {
    EXPECT_EQ(t.machine->getVector(kCom1Vector), &sentinelIsr);
    EXPECT_EQ(t.machine->getVector(kCom2Vector), &otherSentinelIsr);
    // 18h is bits 3 and 4, the interrupt lines of COM2 and COM1; both must be masked again.
    EXPECT_EQ(t.machine->pic().masterMask() & 0x18, 0x18);
    for (uint8_t slot = 1; slot <= kPortTableSlots; ++slot) {
      EXPECT_EQ(serialState().portTable[slot], nullptr);
    }
    EXPECT_EQ(t.reg(kCom1, kIer), 0);
  }

  SerialTestMachine t;
  ComPort* com1 = nullptr;
  ComPort* com2 = nullptr;
};

TEST_F(ExitProcedureTest, RuntimeErrorPutsTheVectorsBack) {
  try {
    pc::dos::runtimeError(pc::dos::kIoWriteFailed);
    // Reached only if runtimeError returns; in these tests a program end is thrown as
    // ProgramEnded.
    FAIL() << "the program did not end";
  } catch (const pc::dos::ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, pc::dos::kIoWriteFailed);
  }
  expectAllClosed();
}

TEST_F(ExitProcedureTest, NormalEndClosesEveryPort) {
  EXPECT_THROW(pc::dos::terminate(0), pc::dos::ProgramEnded);
  expectAllClosed();
}

TEST_F(ExitProcedureTest, APortClosedBeforeTheEndIsNotClosedAgain) {
  comDriver().comClose(com1);
  // A second close would write the saved sentinel over this new value, so finding null at the end
  // shows that com1 was skipped.
  t.machine->setVector(kCom1Vector, nullptr);  // someone else's since
  EXPECT_THROW(pc::dos::terminate(0), pc::dos::ProgramEnded);
  EXPECT_EQ(t.machine->getVector(kCom1Vector), nullptr);
  EXPECT_EQ(t.machine->getVector(kCom2Vector), &otherSentinelIsr);
}

}  // namespace
}  // namespace lx::corvane
