// The built-in UART driver against the chip models: line control values,
// what uartOpen and uartClose leave in the chip, the controller and the
// vector table, the receive ring with XON/XOFF through the real interrupt
// routine, and the bounded transmit waits.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit_fixture.h"
#include "kit_velora/serial/uart_driver.h"
#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/serial/pic.h"
#include "platform/serial/uart_regs.h"

namespace lx::velora {
namespace {

using namespace lx::pc::uart;
using testing::KitMachine;

struct LineCase {
  uint8_t dataBits;
  char parity;
  uint8_t stopBits;
  uint8_t lcr;
};

class LineControl : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineControl, Value) {
  const LineCase& c = GetParam();
  // The casts print the two counts as numbers; a uint8_t would go to the stream as a character.
  EXPECT_EQ(uartLineControl(c.dataBits, c.parity, c.stopBits), c.lcr)
      << int(c.dataBits) << c.parity << int(c.stopBits);
}

// Bits 0 and 1 hold the word length, 0x04 means two stop bits, 0x08 turns parity on and 0x10 makes
// it even. So 7E1 is 0x02 + 0x08 + 0x10 = 0x1A, and 8E2 is 0x03 + 0x04 + 0x18 = 0x1F.
INSTANTIATE_TEST_SUITE_P(Table, LineControl,
                         ::testing::Values(LineCase{8, 'N', 1, 0x03}, LineCase{7, 'N', 1, 0x02},
                                           LineCase{7, 'E', 1, 0x1A}, LineCase{8, 'O', 1, 0x0B},
                                           LineCase{8, 'E', 2, 0x1F}, LineCase{7, 'O', 2, 0x0E},
                                           // 5 and 6 data bits are set as 8.
                                           LineCase{5, 'N', 1, 0x03}, LineCase{6, 'E', 1, 0x1B},
                                           // Lower-case letters mean no parity.
                                           LineCase{8, 'e', 1, 0x03}, LineCase{8, 'o', 2, 0x07},
                                           LineCase{8, 'M', 1, 0x03}));

// Each machine has a driver state of its own: two that take turns as the
// current machine, and one made where an earlier one was.
TEST(UartUnit, EachMachineHasItsOwn) {
  constexpr uint16_t kFirstBase = 0x3F8;
  constexpr uint16_t kSecondBase = 0x2F8;
  std::optional<pc::Machine> first(std::in_place, std::make_unique<pc::ManualClock>(0));
  pc::Machine second(std::make_unique<pc::ManualClock>(0));
  pc::setCurrentMachine(&*first);
  uartUnit().base = kFirstBase;
  pc::setCurrentMachine(&second);
  EXPECT_EQ(uartUnit().base, 0);
  uartUnit().base = kSecondBase;
  pc::setCurrentMachine(&*first);
  EXPECT_EQ(uartUnit().base, kFirstBase);

  // The optional builds the new machine in the same storage, so its address is that of the old
  // one. State looked up by address alone would still show the first base; the new machine must
  // start at 0.
  const pc::Machine* where = &*first;
  first.reset();
  first.emplace(std::make_unique<pc::ManualClock>(0));
  ASSERT_EQ(&*first, where);
  pc::setCurrentMachine(&*first);
  EXPECT_EQ(uartUnit().base, 0);
  pc::setCurrentMachine(&second);
  EXPECT_EQ(uartUnit().base, kSecondBase);
  // Both machines end with this test, so the current-machine pointer is cleared before it could
  // point at a destroyed object.
  pc::setCurrentMachine(nullptr);
}

class UartDriverTest : public ::testing::Test {
 protected:
  UartDriverTest() { chip = &kit.addUart(); }

  // The line is 7E1 unless a test changes it, which is where the 0x1A in the open test comes from.
  static UartSettings com1(int32_t speed = 2400) {
    UartSettings s;
    s.portNumber = 1;
    s.speed = speed;
    s.dataBits = 7;
    s.parity = 'E';
    s.stopBits = 1;
    return s;
  }
  uint8_t reg(uint16_t offset) {
    pc::InterruptGuard quiet(kit.machine());
    return kit.machine().in8(static_cast<uint16_t>(0x3F8 + offset));
  }
  // With the DLAB bit set, the first two registers of the chip show the divisor instead of data
  // and interrupt enable. The guard matters here: a receive interrupt in between would read the
  // divisor as a character. The old line control value goes back last, or the data register would
  // stay hidden.
  uint16_t divisor() {
    pc::InterruptGuard quiet(kit.machine());
    pc::Machine& m = kit.machine();
    uint8_t lcr = m.in8(0x3F8 + kLcr);
    m.out8(0x3F8 + kLcr, lcr | kLcrDlab);
    uint16_t value = static_cast<uint16_t>(m.in8(0x3F8 + kDll) | (m.in8(0x3F8 + kDlm) << 8));
    m.out8(0x3F8 + kLcr, lcr);
    return value;
  }
  std::string readAll() {
    std::string got;
    while (uartCharReady()) got += static_cast<char>(uartReadChar());
    return got;
  }

  KitMachine kit;
  pc::Uart* chip = nullptr;
};

// A marker for the vector table. It is recognised by its address and need not do anything.
void noHandler() {}

// COM1 uses IRQ 4, which means vector 8 + 4 = 0x0C and mask bit 0x10. Starting with all lines
// masked shows that opening clears that one bit, 0xFF to 0xEF. Closing must put back the line
// control value, the mask and the earlier handler, so all three are noted or set before the open.
TEST_F(UartDriverTest, OpenProgramsTheChipAndCloseRestoresIt) {
  pc::Machine& m = kit.machine();
  m.setVector(0x0C, noHandler);
  m.out8(pc::kPicMasterData, 0xFF);
  uint8_t lcrBefore = reg(kLcr);

  uartOpen(com1(2400));
  EXPECT_EQ(reg(kLcr), 0x1A);
  EXPECT_EQ(divisor(), 48);  // 115200 / 2400
  EXPECT_EQ(reg(kIer), kIerRxData);
  EXPECT_TRUE(reg(kMcr) & kMcrOut2);
  EXPECT_EQ(m.in8(pc::kPicMasterData), 0xFF & ~0x10);
  EXPECT_EQ(m.getVector(0x0C), &uartReceiveInterrupt);
  EXPECT_TRUE(uartUnit().open);

  uartClose();
  EXPECT_FALSE(uartUnit().open);
  EXPECT_EQ(reg(kIer), 0);
  EXPECT_EQ(reg(kLcr), lcrBefore);
  EXPECT_EQ(m.in8(pc::kPicMasterData), 0xFF);
  EXPECT_EQ(m.getVector(0x0C), &noHandler);
}

// The divisor is 115200 over the speed, so 300 gives 384 and 115200 gives 1. The port is opened
// again for each speed without a close between, so a second open must program the chip afresh.
TEST_F(UartDriverTest, SpeedsGiveTheirDivisors) {
  for (auto [speed, expected] :
       {std::pair{300, 384}, {9600, 12}, {19200, 6}, {38400, 3}, {115200, 1}, {57600, 2}}) {
    uartOpen(com1(speed));
    EXPECT_EQ(divisor(), expected) << speed;
  }
  uartClose();
}

// The base is text with a $ for hexadecimal, while the vector text is decimal: 13 is 8 + IRQ 5.
// Bit 0x20 in the mask belongs to IRQ 5 and must be clear. The bytes sent at the end prove that
// the chip, the handler and the ring really work together at those values.
TEST_F(UartDriverTest, OverridesReplaceThePortTable) {
  kit.addUart(pc::UartType::Uart16450, 0x2E8, 5);
  UartSettings s = com1();
  s.portNumber = 3;  // the table would say 3E8h, IRQ 4
  s.irqOverride = 5;
  s.baseText = "$2E8";
  s.vectorText = "13";
  uartOpen(s);
  EXPECT_EQ(uartUnit().base, 0x2E8);
  EXPECT_EQ(uartUnit().irq, 5);
  EXPECT_EQ(kit.machine().getVector(13), &uartReceiveInterrupt);
  EXPECT_EQ(kit.machine().in8(pc::kPicMasterData) & 0x20, 0);
  kit.link(1).send("ok");
  kit.run();
  EXPECT_EQ(readAll(), "ok");
  uartClose();
}

// A port number without a table entry and without overrides leaves the unit closed. The other
// calls must then cope with a closed port: no carrier is reported and the byte goes nowhere.
TEST_F(UartDriverTest, PortOutsideTheTableStaysClosed) {
  UartSettings s = com1();
  s.portNumber = 9;
  uartOpen(s);
  EXPECT_FALSE(uartUnit().open);
  EXPECT_FALSE(uartCarrier());
  uartSendChar('x');
  EXPECT_TRUE(kit.link().fromChip.empty());
}

// Five letters and the three bytes of an arrow sequence make 8, and the escape byte must pass
// through unchanged. An interrupt left in service would block further ones of the same or lower
// priority.
TEST_F(UartDriverTest, ReceivedBytesReachTheRingThroughTheInterrupt) {
  uartOpen(com1());
  kit.link().send("hello\x1B[B");
  kit.run();
  EXPECT_EQ(uartUnit().count, 8);
  EXPECT_EQ(readAll(), "hello\x1B[B");
  EXPECT_EQ(kit.machine().pic().inService(pc::PicUnit::Master), 0)
      << "every interrupt ended with an EOI";
  uartClose();
}

TEST_F(UartDriverTest, XonAndXoffNeverReachTheReader) {
  uartOpen(com1());
  kit.link().send("a\x13");
  kit.run();
  EXPECT_TRUE(uartUnit().xoffReceived);
  // The literal is split because a hexadecimal escape takes in as many hex digits as follow:
  // "\x11b" would be read as one escape. The 0x11 lifts the first hold, the second 0x13 sets it
  // again, and the "c" releases it.
  kit.link().send(
      "\x11"
      "b\x13"
      "c");
  kit.run();
  EXPECT_FALSE(uartUnit().xoffReceived) << "any other byte releases output too";
  EXPECT_EQ(readAll(), "abc");
  uartClose();
}

TEST_F(UartDriverTest, XoffHoldsOutputUntilXon) {
  // A machine of its own is needed because the hooked link must be joined to the chip when the
  // chip is built. The link is declared before the chip, so the chip goes first at the end.
  KitMachine own;
  testing::HookedLink link;
  pc::Uart chipOnLink(own.machine(), pc::UartType::Uart16550A, 0x3F8, 4, link);
  own.machine().addIdleSource(&link);
  uartOpen(com1());
  link.peer.send("\x13");
  own.run();
  ASSERT_TRUE(uartUnit().xoffReceived);
  // The caller answers with XON only after a few service points.
  int services = 0;
  constexpr int kServicesUntilXon = 5;
  // The hook runs while uartSendChar is waiting, so the XON arrives in the middle of the wait. On
  // the fifth call the hold is lifted and the "A" may leave.
  link.onService = [&] {
    if (++services == kServicesUntilXon) link.peer.send("\x11");
  };
  uartSendChar('A');
  EXPECT_GE(services, kServicesUntilXon) << "the byte waited for XON";
  EXPECT_EQ(link.peer.fromChip, "A");
  EXPECT_FALSE(uartUnit().xoffReceived);
  uartClose();
  own.machine().removeIdleSource(&link);
}

// No XON ever comes here, so the loss of carrier alone must end the wait; otherwise the call would
// not return. The hold itself stays set.
TEST_F(UartDriverTest, XoffWaitEndsWhenTheCarrierGoes) {
  uartOpen(com1());
  kit.link().send("\x13");
  kit.run();
  kit.link().lines.dcd = false;
  uartSendChar('A');
  EXPECT_TRUE(uartUnit().xoffReceived);
  uartClose();
}

// Three bytes more than the ring holds must wait in the chip. Each read frees one place, and the
// short run lets the interrupt routine fetch the next byte. The check for a ready character turns
// a stall into a failure instead of an endless loop.
TEST_F(UartDriverTest, FullRingWaitsInTheChipAndResumes) {
  uartOpen(com1());
  std::string bytes;
  for (int i = 0; i < UartUnit::kRingCapacity + 3; ++i) bytes += static_cast<char>('a' + i % 7);
  kit.link().send(bytes);
  kit.run();
  EXPECT_EQ(uartUnit().count, UartUnit::kRingCapacity);
  std::string got;
  while (got.size() < bytes.size()) {
    ASSERT_TRUE(uartCharReady()) << "stalled after " << got.size();
    got += static_cast<char>(uartReadChar());
    kit.run(2);
  }
  EXPECT_EQ(got, bytes);
  uartClose();
}

// 0x0B is DTR, RTS and OUT2, or 0x01 + 0x02 + 0x08. On a PC, OUT2 connects the chip's interrupt to
// the controller, so sending must not drop it.
TEST_F(UartDriverTest, SendCharRaisesTheLinesAndWritesTheByte) {
  uartOpen(com1());
  for (char c : std::string("hi")) uartSendChar(static_cast<uint8_t>(c));
  EXPECT_EQ(kit.link().fromChip, "hi");
  EXPECT_EQ(reg(kMcr) & kMcrMask, 0x0B);
  EXPECT_TRUE(kit.link().dtr);
  EXPECT_TRUE(kit.link().rts);
  uartClose();
}

TEST_F(UartDriverTest, SendCharsSendsEveryByteInOrderWhateverThePeerTakes) {
  const std::string text = "a longer line of text\r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  uartOpen(com1());
  uartSendChars(bytes, text.size());
  EXPECT_EQ(kit.link().fromChip, text);
  uartClose();

  // A peer that takes three bytes at each service point: the rest waits in
  // the chip, nothing is lost.
  KitMachine own;
  testing::HookedLink link;
  link.onService = [&link] { link.peer.txCapacity = 3; };
  pc::Uart chip(own.machine(), pc::UartType::Uart16550A, 0x3F8, 4, link);
  own.machine().addIdleSource(&link);
  link.peer.txCapacity = 3;
  uartOpen(com1());
  uartSendChars(bytes, text.size());
  // uartSendChars may return with bytes still in the chip, so the machine has to run on before the
  // peer's text is compared.
  own.run();
  EXPECT_EQ(link.peer.fromChip, text);
  uartClose();
  own.machine().removeIdleSource(&link);
}

// The driver open on a line whose peer takes nothing while the machine's
// clock runs on; the test sets the peer's capacity when it lets go.
struct StalledLine {
  KitMachine own;
  testing::HookedLink link;
  pc::Uart stuck{own.machine(), pc::UartType::Uart16450, 0x3F8, 4, link};

  explicit StalledLine(const UartSettings& settings) {
    link.peer.txCapacity = 0;
    // Each service point moves the clock on by half a second, so a wait with a time limit can
    // reach it although the peer takes nothing.
    link.onService = [this] { own.clock().advanceMs(500); };
    own.machine().addIdleSource(&link);
    uartOpen(settings);
  }
  // The port is closed while the machine and its chip still exist; the members are destroyed only
  // after this body. The link must leave the list of idle sources before it goes.
  ~StalledLine() {
    uartClose();
    own.machine().removeIdleSource(&link);
  }
};

// This chip has no FIFO, so two bytes fill it. '3' waits out the limit, is dropped and marks the
// line as stalled, and '4' is then dropped without a wait. Once the peer takes bytes again, '5'
// goes out and clears the mark, which leaves "125".
TEST_F(UartDriverTest, TransmitWaitIsBoundedAndAStalledLineDropsAtOnce) {
  StalledLine line(com1());
  KitMachine& own = line.own;
  testing::HookedLink& link = line.link;
  uartSendChar('1');  // fills the shift register
  uartSendChar('2');  // fills the holding register
  int64_t before = own.clock().nowMs();
  uartSendChar('3');
  EXPECT_GE(own.clock().nowMs() - before, int64_t{uart_driver::kTransmitWaitLimitMs});
  EXPECT_TRUE(uartUnit().transmitStalled);

  before = own.clock().nowMs();
  uartSendChar('4');
  EXPECT_LT(own.clock().nowMs() - before, 1000) << "no second wait";

  link.peer.txCapacity = SIZE_MAX;
  own.run();
  uartSendChar('5');
  EXPECT_FALSE(uartUnit().transmitStalled);
  EXPECT_EQ(link.peer.fromChip, "125");
}

// With the kit's watch set, a held line makes the byte wait past the
// unwatched limit, with the watch called on every pass; nothing is lost.
// What the watch sends itself waits no longer than the unwatched limit.
TEST_F(UartDriverTest, WatchedTransmitWaitHasNoLimitAndLosesNothing) {
  StalledLine line(com1());
  KitMachine& own = line.own;
  testing::HookedLink& link = line.link;
  std::vector<TransmitWait> passes;
  int64_t nestedWaitMs = 0;
  const int64_t releaseAfterMs = 3 * int64_t{uart_driver::kTransmitWaitLimitMs};
  const int64_t started = own.clock().nowMs();
  uartUnit().transmitWaitWatch = [&](TransmitWait pass) {
    passes.push_back(pass);
    // Only the first pass sends from inside the watch, so the watch does not nest any deeper. The
    // '!' must be missing from the peer's text at the end.
    if (passes.size() == 1) {
      const int64_t before = own.clock().nowMs();
      uartSendChar('!');  // from inside the watch: bounded, then dropped
      nestedWaitMs = own.clock().nowMs() - before;
    }
    // The peer lets go only after three times the unwatched limit, so a byte that kept to that
    // limit would already have been lost.
    if (own.clock().nowMs() - started >= releaseAfterMs) link.peer.txCapacity = SIZE_MAX;
  };
  for (char c : std::string("1234")) uartSendChar(static_cast<uint8_t>(c));
  own.run();
  EXPECT_EQ(link.peer.fromChip, "1234");
  EXPECT_GE(own.clock().nowMs() - started, releaseAfterMs);
  ASSERT_GE(passes.size(), 2u);
  EXPECT_EQ(passes[0], TransmitWait::Starts);
  EXPECT_EQ(passes[1], TransmitWait::GoesOn);
  EXPECT_GE(nestedWaitMs, int64_t{uart_driver::kTransmitWaitLimitMs});
  EXPECT_LT(nestedWaitMs, releaseAfterMs);
  // The watch refers to local variables that are destroyed before the line's destructor closes the
  // port, so it must be taken out first.
  uartUnit().transmitWaitWatch = nullptr;
}

TEST_F(UartDriverTest, CarrierAndRing) {
  uartOpen(com1());
  EXPECT_TRUE(uartCarrier());
  EXPECT_FALSE(uartRingIndicator());
  kit.link().lines.dcd = false;
  kit.link().lines.ri = true;
  kit.run();
  EXPECT_FALSE(uartCarrier());
  EXPECT_TRUE(uartRingIndicator());
  uartClose();
}

// The line is held down for at least a second before it comes up again. Afterwards the control
// register reads 0x03, DTR and RTS without OUT2, unlike the 0x0B seen after a send.
TEST_F(UartDriverTest, HangUpDropsAndRaisesTheLines) {
  uartOpen(com1());
  uartSendChar('x');
  int64_t before = kit.clock().nowMs();
  uartHangUp();
  EXPECT_EQ(kit.link().hangUps, 1);
  EXPECT_GE(kit.clock().nowMs() - before, 1000);
  EXPECT_EQ(reg(kMcr) & kMcrMask, 0x03);
  EXPECT_TRUE(kit.link().dtr);
  uartClose();
}

TEST_F(UartDriverTest, FlushDiscardsWhatWasReceived) {
  uartOpen(com1());
  kit.link().send("junk");
  kit.run();
  uartFlushInput();
  EXPECT_FALSE(uartCharReady());
  uartClose();
}

// terminate ends the program by throwing, and the port must be closed by then. A vector left on
// the driver's routine would outlive the program that owns it.
TEST_F(UartDriverTest, ProgramEndClosesAnOpenPort) {
  kit.machine().setVector(0x0C, noHandler);
  uartOpen(com1());
  EXPECT_THROW(pc::dos::terminate(0), pc::dos::ProgramEnded);
  EXPECT_FALSE(uartUnit().open);
  EXPECT_EQ(kit.machine().getVector(0x0C), &noHandler);
}

// The two letters are left unread and the XOFF unanswered, so there is something to clear. The
// port is closed before the reset, which puts the ring, the hold and the CTS setting back to their
// start values.
TEST_F(UartDriverTest, ResetClearsTheUnit) {
  uartOpen(com1());
  kit.link().send("ab\x13");
  kit.run();
  uartClose();
  uartReset();
  EXPECT_EQ(uartUnit().count, 0);
  EXPECT_FALSE(uartUnit().xoffReceived);
  EXPECT_TRUE(uartUnit().waitForCts);
  EXPECT_FALSE(uartUnit().open);
}

}  // namespace
}  // namespace lx::velora
