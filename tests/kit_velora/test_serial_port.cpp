// The port layer over both drivers: line ends, reading, carrier, ring and
// flush, and nothing at all without a serial line.
#include <gtest/gtest.h>

#include <string>

#include "kit_fixture.h"
#include "kit_velora/serial/serial_port.h"
#include "platform/bios_data.h"

namespace lx::velora {
namespace {

using testing::KitMachine;

// The speed is a parameter because a speed of 0 means there is no serial line, whichever driver is
// named.
PortSettings settingsFor(PortDriver driver, int32_t speed = 2400) {
  PortSettings s;
  s.driver = static_cast<uint8_t>(driver);
  s.line.portNumber = 1;
  s.line.speed = speed;
  return s;
}

// Runs each test once per driver. The two drivers keep their links in different places, so link
// points to the one in use and the tests need not know which. The port is closed in the
// destructor's body, while the kit it talks to still exists.
class SerialPortTest : public ::testing::TestWithParam<PortDriver> {
 protected:
  SerialPortTest() {
    if (GetParam() == PortDriver::Fossil) {
      link = &kit.addFossil();
    } else {
      kit.addUart();
      link = &kit.link();
    }
    port.configure(settingsFor(GetParam()));
    port.portInit();
    port.portOpen();
  }
  ~SerialPortTest() override { port.portClose(); }

  KitMachine kit;
  pc::MemoryLink* link = nullptr;
  SerialPort port;
};

TEST_P(SerialPortTest, SendLineEndsAsTheDriverDoes) {
  port.portSendLine("hello");
  port.portSend("x");
  // The FOSSIL path ends a line with CR LF and the UART path with LF CR. portSend adds no line
  // end, as the 'x' shows.
  EXPECT_EQ(link->fromChip, GetParam() == PortDriver::Fossil ? "hello\r\nx" : "hello\n\rx");
}

TEST_P(SerialPortTest, ReadsWhatTheCallerSent) {
  EXPECT_FALSE(port.portCharReady());
  link->send("ab");
  kit.run();
  std::string got;
  while (port.portCharReady()) got += static_cast<char>(port.portReadChar());
  EXPECT_EQ(got, "ab");
}

TEST_P(SerialPortTest, CarrierFollowsTheLink) {
  EXPECT_TRUE(port.portCarrier());
  // Changing the line on the link is not enough; kit.run() lets the machine take notice before the
  // port is asked again.
  link->lines.dcd = false;
  kit.run();
  EXPECT_FALSE(port.portCarrier());
}

INSTANTIATE_TEST_SUITE_P(Drivers, SerialPortTest,
                         ::testing::Values(PortDriver::Fossil, PortDriver::Uart),
                         [](const auto& info) {
                           return info.param == PortDriver::Fossil ? "Fossil" : "Uart";
                         });

TEST(SerialPort, UartFlushDiscardsInputAndRingIsTheModemLine) {
  KitMachine kit;
  kit.addUart();
  SerialPort port;
  port.configure(settingsFor(PortDriver::Uart));
  port.portOpen();
  kit.link().send("junk");
  kit.link().lines.ri = true;
  kit.run();
  // The waiting input holds no carriage return, so the ring can only come from the modem's ring
  // line.
  EXPECT_TRUE(port.portRingDetected());
  port.portFlush();
  EXPECT_FALSE(port.portCharReady());
  port.portClose();
}

TEST(SerialPort, FossilRingIsACarriageReturnWaiting) {
  KitMachine kit;
  pc::MemoryLink& link = kit.addFossil();
  SerialPort port;
  port.configure(settingsFor(PortDriver::Fossil));
  port.portOpen();
  EXPECT_FALSE(port.portRingDetected());
  // With FOSSIL the ring line is not consulted: a carriage return waiting in the input is the
  // sign, so an empty input means no ring.
  link.send("\r");
  EXPECT_TRUE(port.portRingDetected());
}

// Port speed 0, or a driver number the kit does not know: no call reaches
// any driver, the carrier reads absent and nothing is received.
TEST(SerialPort, WithoutASerialLineNothingIsTouched) {
  for (auto [driver, speed] :
       {std::pair{PortDriver::Uart, 0}, {PortDriver::Fossil, 0}, {PortDriver::None, 2400}}) {
    KitMachine kit;
    kit.addUart();
    int serialCalls = 0;
    // Replaces the serial interrupt service with a counter, so a call to a FOSSIL driver would
    // show up here. The UART is covered by the checks that nothing came out of the chip and that
    // its unit was never opened.
    kit.machine().setService(pc::kIntSerial, [&](pc::Regs&) { ++serialCalls; });
    // A byte really is waiting on the link, so portCharReady() returning false shows that the port
    // did not look.
    kit.link().send("x");
    SerialPort port;
    port.configure(settingsFor(driver, speed));
    port.portInit();
    port.portOpen();
    port.portSendLine("text");
    kit.run();
    EXPECT_FALSE(port.portCharReady());
    EXPECT_FALSE(port.portCarrier());
    EXPECT_FALSE(port.portRingDetected());
    EXPECT_FALSE(port.portHangUp());
    port.portFlush();
    port.portClose();
    EXPECT_EQ(serialCalls, 0);
    EXPECT_TRUE(kit.link().fromChip.empty());
    EXPECT_FALSE(uartUnit().open);
  }
}

}  // namespace
}  // namespace lx::velora
